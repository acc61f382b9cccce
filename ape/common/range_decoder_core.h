#pragma once
// The range decoder's inner loop, for callers that do their own work on
// each value as it is decoded (so that it overlaps the decoding of the
// next): the coder's registers, the value decoders of the two version bands
// and RangeBitReader::DecodeRun. Include only where that loop is needed.
#include <array>
#include <bit>
#include <cstdint>

#include "ape/common/overflow_models.h"
#include "ape/common/range_bit_reader.h"

namespace ape {
namespace range_detail {
inline constexpr uint32_t kBottom = 1u << 23;  // normalise while range <= this

// The k parameter's sum thresholds with one more entry, so that the test
// against entry k + 1 needs no bounds check (it only counts for k < 31).
constexpr std::array<uint32_t, 33> MakePaddedBoundaries() {
  std::array<uint32_t, 33> t{};
  t[0] = 0;
  for (int i = 1; i <= 27; ++i) t[i] = 1u << (i + 4);
  return t;
}
inline constexpr std::array<uint32_t, 33> kBoundaries = MakePaddedBoundaries();
}  // namespace range_detail

// The coder's registers, copied out of the reader for a run of values so
// that the compiler keeps them in registers rather than in the object.
struct RangeBitReader::Coder {
  static constexpr uint32_t kBottom = range_detail::kBottom;

  uint32_t low;
  uint32_t range;
  uint32_t lastBytes;
  uint32_t bitIndex;
  const uint32_t* words;
  uint32_t elementCount;
  bool corrupt;

  uint32_t NextByte() {
    const uint32_t w = bitIndex >> 5;
    if (w >= elementCount) [[unlikely]] {
      corrupt = true;
      return 0;
    }
    const uint32_t b = (words[w] >> (24 - (bitIndex & 31))) & 0xFF;
    bitIndex += 8;
    return b;
  }

  // Shifts the range up past 2^23, taking in a byte per step; a zero range
  // (corrupt data) is made 1 first. The steps needed follow from the range
  // alone, so the bytes are taken in one piece from the next two words.
  void Normalize() {
    if (range > kBottom) return;
    if (range == 0) [[unlikely]] {
      corrupt = true;
      range = 1;
    }
    const uint32_t n = 1u + (range <= 0x8000u ? 1u : 0u) + (range <= 0x80u ? 1u : 0u);
    const uint32_t w = bitIndex >> 5;
    if (w + 1 >= elementCount) [[unlikely]] {
      for (uint32_t i = 0; i < n; ++i) {
        lastBytes = (lastBytes << 8) | NextByte();
        low = (low << 8) | ((lastBytes >> 1) & 0xFF);
      }
      range <<= 8 * n;
      return;
    }
    // The next four logical bytes, of which the first n are taken.
    const uint64_t pair = (uint64_t{words[w]} << 32) | words[w + 1];
    const auto next = static_cast<uint32_t>(pair >> (32 - (bitIndex & 31)));
    const uint32_t bits = 8 * n;
    // Each byte of low is the stream shifted by one bit: the lowest bit of
    // the byte before it, then its own top seven bits.
    const uint64_t joined = (uint64_t{lastBytes} << bits) | (next >> (32 - bits));
    low = (low << bits) | (static_cast<uint32_t>(joined >> 1) & ((1u << bits) - 1));
    lastBytes = static_cast<uint32_t>(joined);
    range <<= bits;
    bitIndex += bits;
  }

  // Divides the normalised range by `divisor` and takes the quotient of low
  // as the decoded value.
  uint32_t DivideRange(uint32_t divisor) {
    Normalize();
    range /= divisor;
    if (range == 0) [[unlikely]] {
      corrupt = true;
      range = 1;
      return 0;
    }
    const uint32_t v = low / range;
    low -= v * range;
    return v;
  }

  uint32_t Bits(uint32_t shift) {
    Normalize();
    range = shift < 32 ? range >> shift : 0;
    if (range == 0) [[unlikely]] {
      corrupt = true;
      range = 1;
      return 0;
    }
    const uint32_t v = low / range;
    low -= v * range;
    return v;
  }

  // 16 raw bits: the normalised range is above 2^23, so range >> 16 is at
  // least 128 and needs no guard.
  uint32_t Bits16() {
    Normalize();
    range >>= 16;
    const uint32_t v = low / range;
    low -= v * range;
    return v;
  }

  // Decodes an overflow symbol of a model and narrows the range to it. The
  // symbol is the largest s with T[s] <= low / r (r = range >> 16), that is
  // with r * T[s] <= low: counting the first eight thresholds needs neither
  // a division nor a branch, and the rarer symbols above go on one by one.
  uint32_t Symbol(const uint32_t* cumulative) {
    Normalize();
    const uint32_t r = range >> 16;
    uint32_t s = 0;
    for (uint32_t j = 1; j <= 8; ++j) s += r * cumulative[j] <= low ? 1u : 0u;
    if (s == 8) [[unlikely]] {
      while (s < kOverflowEscape && r * cumulative[s + 1] <= low) ++s;
    }
    low -= r * cumulative[s];
    range = r * (cumulative[s + 1] - cumulative[s]);
    return s;
  }
};

namespace range_detail {
// The value decoders of the two version bands.
struct Band3990 {
  static uint32_t Value(RangeBitReader::Coder& c, uint32_t k, uint32_t sum, int32_t) {
    static_cast<void>(k);
    const uint32_t pivot = sum >> 5 == 0 ? 1 : sum >> 5;
    uint32_t o = c.Symbol(OverflowModel3990);
    if (o == kOverflowEscape) [[unlikely]] {
      const uint32_t high = c.Bits16();
      o = (high << 16) | c.Bits16();
    }
    uint32_t base;
    if (pivot < 65536) [[likely]] {
      base = c.DivideRange(pivot);
    } else {
      const auto bits = static_cast<uint32_t>(std::bit_width(pivot));
      const uint32_t split = 1u << (bits - 16);
      const uint32_t baseA = c.DivideRange(pivot / split + 1);
      const uint32_t baseB = c.DivideRange(split);
      base = baseA * split + baseB;
    }
    return base + o * pivot;
  }
};

struct Band3900 {
  static uint32_t Value(RangeBitReader::Coder& c, uint32_t k, uint32_t, int32_t version) {
    uint32_t o = c.Symbol(OverflowModel3900);
    uint32_t bits;
    if (o == kOverflowEscape) {
      bits = c.Bits(5);
      o = 0;
    } else {
      bits = k > 0 ? k - 1 : 0;
    }
    uint32_t base;
    if (bits <= 16 || version < 3910) {
      base = c.Bits(bits);
    } else {
      const uint32_t lowPart = c.Bits16();
      const uint32_t highPart = c.Bits(bits - 16);
      base = lowPart | (highPart << 16);
    }
    return base + (bits < 32 ? o << bits : 0);
  }
};

// Adapts a channel's state to a decoded value: sum follows about 16 times
// the mean coded magnitude, and k moves by at most one step.
inline void Adapt(uint32_t v, uint32_t& k, uint32_t& sum) {
  const int32_t half = static_cast<int32_t>(v + 1u) / 2;
  sum = sum + static_cast<uint32_t>(half) - ((sum + 16) >> 5);
  const uint32_t down = sum < kBoundaries[k] ? 1u : 0u;
  const uint32_t up = (down == 0 && k < 31 && sum >= kBoundaries[k + 1]) ? 1u : 0u;
  k = k - down + up;
}

// The signed residual of a value: 0, 1, -1, 2, -2, ...
inline int32_t Fold(uint32_t v) {
  const int32_t sv = static_cast<int32_t>(v);
  return (v & 1) ? (sv >> 1) + 1 : -(sv >> 1);
}
}  // namespace range_detail

inline RangeBitReader::Coder RangeBitReader::Load() const {
  return Coder{low_, range_, lastBytes_, bitIndex_, words_.Get(), elementCount_, false};
}

inline void RangeBitReader::Store(const Coder& coder) {
  low_ = coder.low;
  range_ = coder.range;
  lastBytes_ = coder.lastBytes;
  bitIndex_ = coder.bitIndex;
  if (coder.corrupt) corrupt_ = true;
}

template <typename Band, typename Sink>
void RangeBitReader::DecodeRun(ResidualState* first, ResidualState* second, int32_t count, Sink&& sink) {
  // A state set from outside may hold any k; the tables stop at 31.
  uint32_t k1 = first->k > 31 ? 31 : first->k;
  uint32_t sum1 = first->sum;
  uint32_t k2 = 0;
  uint32_t sum2 = 0;
  if (second != nullptr) {
    k2 = second->k > 31 ? 31 : second->k;
    sum2 = second->sum;
  }
  const int32_t version = version_;
  Coder c = Load();
  for (int32_t i = 0; i < count; ++i) {
    // The refill margin covers the most one value can consume.
    if (c.bitIndex > refillThreshold_) [[unlikely]] {
      Store(c);
      Refill();
      c = Load();
    }
    const uint32_t v1 = Band::Value(c, k1, sum1, version);
    range_detail::Adapt(v1, k1, sum1);
    if (second == nullptr) {
      sink(i, range_detail::Fold(v1), 0);
      continue;
    }
    if (c.bitIndex > refillThreshold_) [[unlikely]] {
      Store(c);
      Refill();
      c = Load();
    }
    const uint32_t v2 = Band::Value(c, k2, sum2, version);
    range_detail::Adapt(v2, k2, sum2);
    sink(i, range_detail::Fold(v1), range_detail::Fold(v2));
  }
  Store(c);
  first->k = k1;
  first->sum = sum1;
  if (second != nullptr) {
    second->k = k2;
    second->sum = sum2;
  }
}

template <typename Sink>
void RangeBitReader::DecodePairsWith(ResidualState* first, ResidualState* second, int32_t count, Sink&& sink) {
  if (version_ >= 3990) {
    DecodeRun<range_detail::Band3990>(first, second, count, sink);
  } else {
    DecodeRun<range_detail::Band3900>(first, second, count, sink);
  }
}

}  // namespace ape
