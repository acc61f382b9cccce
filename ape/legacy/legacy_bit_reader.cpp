// Unary-prefix residual decoding of files older than version 3900.
#include "ape/legacy/legacy_bit_reader.h"

#include <algorithm>
#include <bit>

#include "ape/common/decompressor.h"
#include "ape/common/overflow_models.h"
#include "ape/container/info_id.h"

namespace ape {
namespace {
// Window sum thresholds: entry 0 is 0, entry i (1-25) is 2^(i+6), the rest 0.
constexpr uint32_t WindowKBoundary(uint32_t k) { return k == 0 || k > 25 ? 0 : 1u << (k + 6); }
constexpr uint32_t kMaxWindowK = 25;
constexpr uint32_t kMaxAdaptiveK = 31;

// BitLength(0) is 0, BitLength(1) is 1 and BitLength(100) is 7.
uint32_t BitLength(uint32_t x) { return static_cast<uint32_t>(std::bit_width(x)); }

// Odd v gives (v >> 1) + 1, even v gives -(v >> 1).
int32_t SignedFromRaw(uint32_t v) {
  // Raw 0, 1, 2, 3, 4 become 0, 1, -1, 2, -2. The halves stay unsigned so that the largest raw
  // value wraps instead of overflowing a signed int.
  const uint32_t half = v >> 1;
  return static_cast<int32_t>((v & 1) ? half + 1 : 0u - half);
}
// The same mapping with v read as a signed value (arithmetic shift).
int32_t SignedFromRawArithmetic(uint32_t v) {
  // Differs from SignedFromRaw only when the top bit of v is set: 0xFFFFFFFF gives 0 here and
  // INT32_MIN there.
  const int32_t half = static_cast<int32_t>(v) >> 1;
  return (v & 1) ? half + 1 : -half;
}
}  // namespace

int32_t LegacyBitReader::BufferBytes(int32_t version, int32_t blocksPerFrame) {
  if (version > 3890) return 262144;
  if (version > 3880) return 65536;
  // Allows 50 bits per block. A frame of 73728 blocks needs 460800 bytes, so the size doubles once
  // to 524288.
  const int64_t need = static_cast<int64_t>(std::max(blocksPerFrame, 0)) * 50 / 8;
  int64_t size = 262144;
  // The frame length comes from the version, so this stays small; the cap
  // only keeps a corrupt query from asking for absurd sizes.
  while (size < need && size < (int64_t{1} << 28)) size *= 2;
  return static_cast<int32_t>(size);
}

LegacyBitReader::LegacyBitReader(Decompressor* source, int32_t version) {
  FileIo* io = nullptr;
  int32_t blocksPerFrame = 0;
  if (source != nullptr) {
    io = InfoToPointer<FileIo>(source->GetInfo(InfoId::Io));
    blocksPerFrame = static_cast<int32_t>(source->GetInfo(InfoId::BlocksPerFrame));
  }
  Init(io, BufferBytes(version, blocksPerFrame), version);
  const uint32_t margin = version <= 3880 ? 131072 : 512;
  // DecodeAdaptiveValue refills once the position passes this mark, which leaves the margin as
  // room for the value being read. A buffer no larger than the margin gets 0, so a refill is tried
  // at any position after the first bit.
  refillThreshold_ = bitCount_ > margin ? bitCount_ - margin : 0;
}

uint32_t LegacyBitReader::ReadPrefix() {
  uint32_t z = 0;
  for (;;) {
    if (bitIndex_ >= bitCount_) Refill();
    if (!words_ || bitIndex_ >= bitCount_) {
      corrupt_ = true;
      return z;
    }
    const uint32_t offset = bitIndex_ & 31;
    // The shift drops the bits already consumed, so the leading zeros counted next belong to this
    // prefix. At offset 4, with 0001 as the next bits, it counts 3 and moves the position by 4,
    // past the 1 bit.
    const uint32_t bits = words_[bitIndex_ >> 5] << offset;
    if (bits != 0) {
      const auto zeros = static_cast<uint32_t>(std::countl_zero(bits));
      bitIndex_ += zeros + 1;
      return z + zeros;
    }
    // The rest of the word is all zeros: count it and go on at the next word boundary.
    z += 32 - offset;
    bitIndex_ += 32 - offset;
    // No valid stream has a prefix longer than the buffer holds.
    if (z > bitCount_) {
      corrupt_ = true;
      return z;
    }
  }
}

uint32_t LegacyBitReader::TakeBits(uint32_t n) {
  if (n == 0) return 0;
  if (bitIndex_ + n > bitCount_) Refill();
  if (!words_ || bitIndex_ + n > bitCount_) {
    corrupt_ = true;
    return 0;
  }
  const uint32_t w = bitIndex_ >> 5;
  const uint32_t left = 32 - (bitIndex_ & 31);
  bitIndex_ += n;
  // A full word is taken as it stands, because shifting 1u by 32 is undefined.
  const uint32_t first = left == 32 ? words_[w] : words_[w] & ((1u << left) - 1);
  if (left >= n) return first >> (left - n);
  const uint32_t right = n - left;
  // The value straddles two words. With 4 bits left and n = 6, the 4 low bits of the first word
  // move up by 2 and the 2 top bits of the next word fill the gap.
  return (first << right) | (words_[w + 1] >> (32 - right));
}

uint32_t LegacyBitReader::ReadUnary(uint32_t extra) {
  const uint32_t z = ReadPrefix();
  if (extra == 0) return z;
  if (extra > 32) {
    corrupt_ = true;
    return 0;
  }
  // A shift by 32 is undefined; the prefix would fall outside the 32-bit result anyway.
  const uint32_t high = extra == 32 ? 0 : z << extra;
  return high | TakeBits(extra);
}

uint32_t LegacyBitReader::DecodeRaw(int32_t method, int32_t param1, int32_t) {
  switch (method) {
    case 0:
      return ReadBits(32);
    case 1:
      // Tested before the cast, since a negative count would turn into a huge unsigned one and
      // mark the reader corrupt.
      if (param1 < 0) return 0;
      return ReadUnary(static_cast<uint32_t>(param1));
    case 2:
      return ReadBits(param1);
    default:
      return 0;
  }
}

void LegacyBitReader::DecodeArray(int32_t* output, int32_t count, int32_t frameBytes) {
  if (count <= 0 || !words_) return;
  if (version_ < 3860) {
    DecodeWindowed(output, count, frameBytes);
  } else if (version_ <= 3890) {
    DecodeAdaptive(output, count, version_ > 3880);
  }
}

void LegacyBitReader::DecodeWindowed(int32_t* output, int32_t count, int32_t frameBytes) {
  // One buffer test for the whole array, against the frame's size.
  const uint32_t need = frameBytes > 0 ? static_cast<uint32_t>(frameBytes) * 8 + 32
                                       : static_cast<uint32_t>(count) * 50;
  if (need > bitCount_ - bitIndex_) Refill();

  // Raw values are collected in `output` and mapped to residuals at the end
  // (or, in the window, once they leave it).
  auto* raw = reinterpret_cast<uint32_t*>(output);
  const int32_t first = std::min(count, 5);
  for (int32_t i = 0; i < first && !corrupt_; ++i) raw[i] = ReadUnary(10);

  if (count > 5 && !corrupt_) {
    uint32_t sum = raw[0] + raw[1] + raw[2] + raw[3] + raw[4];
    // sum / 10 is half the mean of the five values: a sum of 1000 gives 100 and so k = 7.
    uint32_t k = BitLength(sum / 10);
    const int32_t ramp = std::min(count, 64);
    for (int32_t i = 5; i < ramp && !corrupt_; ++i) {
      raw[i] = ReadUnary(k);
      sum += raw[i];
      // The same rule, half the mean, over the i + 1 values read so far.
      k = BitLength((sum / static_cast<uint32_t>(i + 1)) >> 1);
    }
    if (count > 64 && !corrupt_) {
      // Half the mean of 64 values, which agrees with WindowKBoundary: a sum of 12800 gives 100
      // and k = 7, and 12800 lies between 2^13 and 2^14.
      k = BitLength(sum >> 7);
      for (int32_t j = 64; j < count; ++j) {
        const uint32_t z = ReadPrefix();
        raw[j] = k > 0 ? (z << k) | TakeBits(k) : z;
        if (corrupt_) break;
        // The value leaving the window must still be raw here, so it is mapped to its residual
        // only on the next line.
        sum = sum + raw[j] - raw[j - 64];
        output[j - 64] = SignedFromRawArithmetic(raw[j - 64]);
        // k may move several steps for one value. Boundary 0 is 0, which stops the way down, and
        // kMaxWindowK stops the way up before the zero entries past 25, which any sum would reach.
        if (sum < WindowKBoundary(k)) {
          while (k > 0 && sum < WindowKBoundary(k)) --k;
        } else {
          while (k < kMaxWindowK && sum >= WindowKBoundary(k + 1)) ++k;
        }
      }
    }
  }
  if (corrupt_) {
    // The array is a mixture of residuals and raw values at this point, so all of it is cleared,
    // whereas DecodeAdaptive keeps the values before the failing one.
    std::fill(output, output + count, 0);
    return;
  }
  // The last 64 values, or all of a shorter array, have not left the window and are still raw.
  for (int32_t i = std::max(count - 64, 0); i < count; ++i) output[i] = SignedFromRawArithmetic(raw[i]);
}

void LegacyBitReader::DecodeAdaptive(int32_t* output, int32_t count, bool escape) {
  // Both are reset for each array, so nothing adapts across channels or frames. A sum of 16384
  // corresponds to a mean raw value of 1024, as the sum settles near 16 times the mean.
  state_.k = 10;
  state_.sum = 16384;
  for (int32_t i = 0; i < count; ++i) {
    output[i] = SignedFromRaw(DecodeAdaptiveValue(escape));
    if (corrupt_) {
      std::fill(output + i, output + count, 0);
      return;
    }
  }
}

uint32_t LegacyBitReader::DecodeAdaptiveValue(bool escape) {
  if (bitIndex_ > refillThreshold_) Refill();
  uint32_t z = ReadPrefix();
  uint32_t& k = state_.k;
  if (escape && z >= 16) {
    // Each full 16 in the prefix raises k by 4, and the remainder is the real prefix: z = 37
    // raises k by 8 and leaves 5. The raised k also stays as the start for the next value.
    const uint64_t raised = k + 4 * static_cast<uint64_t>(z / 16);
    if (raised > kMaxAdaptiveK) {
      corrupt_ = true;
      // k is held in range even on failure, because it still indexes KBoundaries below.
      k = kMaxAdaptiveK;
    } else {
      k = static_cast<uint32_t>(raised);
    }
    z %= 16;
  }
  const uint32_t v = k > 0 ? (z << k) | TakeBits(k) : z;
  uint32_t& sum = state_.sum;
  // Drops about a sixteenth of the sum and adds the new value: 16384 with v = 100 becomes 16384 +
  // 100 - 1024 = 15460.
  sum = sum + v - ((sum + 8) >> 4);
  // Moves k by at most one step per value, unlike the window decoder. The limit is tested first so
  // that k + 1 stays inside the table.
  if (sum < KBoundaries[k]) {
    if (k > 0) --k;
  } else if (k < kMaxAdaptiveK && sum >= KBoundaries[k + 1]) {
    ++k;
  }
  return v;
}

}  // namespace ape
