#include "ape/encoder/range_encoder.h"

#include <algorithm>

#include "ape/common/overflow_models.h"

namespace ape {
namespace {
constexpr uint32_t kTop = 0x80000000u;     // carry bit of low
constexpr uint32_t kBottom = 0x00800000u;  // a byte is shifted out at or below this range
constexpr uint32_t kShiftBits = 23;        // low's top byte sits at bits 30..23
constexpr size_t kRoomBytes = 4096;        // output room made at a time

uint32_t BitLength(uint32_t v) {
  uint32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}
}  // namespace

// The coder's registers in locals while values are coded: the bytes go out
// through a plain pointer into room made beforehand, and a byte store
// cannot alias a local, so low and range stay in registers.
struct RangeEncoder::Coder {
  uint32_t low;
  uint32_t range;
  uint8_t pending;
  uint32_t pendingFF;
  uint8_t* out;
  uint8_t* limit;
  std::vector<uint8_t>* bytes;

  // Room for n more bytes.
  void Room(size_t n) {
    if (static_cast<size_t>(limit - out) < n) [[unlikely]] Grow(n);
  }
  void Grow(size_t n) {
    const size_t used = static_cast<size_t>(out - bytes->data());
    bytes->resize(std::max(2 * bytes->size(), used + n + kRoomBytes));
    out = bytes->data() + used;
    limit = bytes->data() + bytes->size();
  }
  void Emit(uint8_t byte) { *out++ = byte; }
  void EmitHeld(uint8_t first, uint8_t repeated) {
    Room(size_t{pendingFF} + 1);
    Emit(first);
    for (; pendingFF != 0; --pendingFF) Emit(repeated);
  }

  void ShiftByte() {
    if (low < (0xFFu << kShiftBits)) {
      // No carry and the top byte is not 0xFF: everything held back is final.
      if (pendingFF == 0) [[likely]] {
        Emit(pending);
      } else {
        EmitHeld(pending, 0xFF);
      }
      pending = static_cast<uint8_t>(low >> kShiftBits);
    } else if ((low & kTop) != 0) {
      // A carry reached the held-back bytes.
      EmitHeld(static_cast<uint8_t>(pending + 1), 0x00);
      pending = static_cast<uint8_t>(low >> kShiftBits);
    } else {
      // A 0xFF byte: a later carry may still turn it into 0x00.
      ++pendingFF;
    }
    low = (low << 8) & (kTop - 1);
  }

  void Normalize() {
    while (range <= kBottom) {
      ShiftByte();
      range <<= 8;
    }
  }

  void Symbol(const uint32_t* model, uint32_t symbol) {
    Normalize();
    const uint32_t r = range >> 16;
    low += r * model[symbol];
    range = r * (model[symbol + 1] - model[symbol]);
  }

  void Bits(uint32_t value, uint32_t shift) {
    Normalize();
    const uint32_t r = range >> shift;
    low += value * r;
    range = r;
  }

  void Divided(uint32_t value, uint32_t divisor) {
    Normalize();
    const uint32_t r = range / divisor;
    low += value * r;
    range = r;
  }

  void Value3900(const ResidualState& state, uint32_t value, int32_t version) {
    uint32_t bits = state.k != 0 ? state.k - 1 : 0;
    uint32_t base;
    const uint32_t overflow = value >> bits;
    if (overflow < static_cast<uint32_t>(kOverflowEscape)) {
      Symbol(OverflowModel3900, overflow);
      base = value & ((1u << bits) - 1u);
    } else {
      // Escape: the value goes out whole, with its bit count in 5 bits.
      Symbol(OverflowModel3900, kOverflowEscape);
      bits = BitLength(value);
      Bits(bits, 5);
      base = value;
    }
    if (bits <= 16 || version < 3910) {
      Bits(base, bits);
    } else {
      Bits(base & 0xFFFFu, 16);
      Bits(base >> 16, bits - 16);
    }
  }

  void Value3990(const ResidualState& state, uint32_t value) {
    uint32_t pivot = state.sum >> 5;
    if (pivot == 0) pivot = 1;
    const uint32_t overflow = value / pivot;
    const uint32_t base = value % pivot;
    if (overflow < static_cast<uint32_t>(kOverflowEscape)) {
      Symbol(OverflowModel3990, overflow);
    } else {
      // Escape: the overflow follows in two 16-bit halves, high half first.
      Symbol(OverflowModel3990, kOverflowEscape);
      Bits(overflow >> 16, 16);
      Bits(overflow & 0xFFFFu, 16);
    }
    if (pivot < 65536) {
      Divided(base, pivot);
    } else {
      // A pivot too wide for one division by the range goes in two steps.
      const uint32_t split = 1u << (BitLength(pivot) - 16);
      Divided(base / split, pivot / split + 1);
      Divided(base % split, split);
    }
  }

  // One residual of a channel, its state adapted.
  template <bool k3990>
  void Residual(ResidualState& state, int32_t residual, int32_t version) {
    // The most one value takes without held-back bytes: four steps of at
    // most three bytes.
    Room(12);
    const uint32_t value = ResidualToCode(residual);
    if constexpr (k3990) {
      Value3990(state, value);
    } else {
      Value3900(state, value, version);
    }
    Adapt(&state, value);
  }
};

RangeEncoder::RangeEncoder(int32_t version, std::vector<uint8_t>* output)
    : version_(version), output_(output) {}

RangeEncoder::Coder RangeEncoder::Load() {
  const size_t used = output_->size();
  output_->resize(used + kRoomBytes);
  return Coder{low_, range_, pending_, pendingFF_, output_->data() + used, output_->data() + output_->size(),
               output_};
}

void RangeEncoder::Store(const Coder& c) {
  low_ = c.low;
  range_ = c.range;
  pending_ = c.pending;
  pendingFF_ = c.pendingFF;
  output_->resize(static_cast<size_t>(c.out - output_->data()));
}

void RangeEncoder::Begin() {
  // The reader starts from 7 code bits and a range of 128 and normalises
  // three times before its first step: range 2^31 here, with the dummy byte
  // as the first held-back byte.
  low_ = 0;
  range_ = kTop;
  pending_ = 0;
  pendingFF_ = 0;
}

void RangeEncoder::EncodeBits(uint32_t value, uint32_t shift) {
  Coder c = Load();
  c.Room(12);
  c.Bits(value, shift);
  Store(c);
}

void RangeEncoder::End() {
  Coder c = Load();
  // The reader's EndFrame skips bytes until its range exceeds 2^23 again;
  // the same normalisation here counts them.
  c.Room(12);
  c.Normalize();
  uint32_t value;
  int tailBytes;
  if (version_ <= 3950) {
    // The reader steps back two bytes, so only two bytes of low are ours and
    // its code value takes 15 bits from whatever follows. Rounding low up to
    // a multiple of 2^15 keeps every such continuation inside the range
    // (which exceeds 2^23 here).
    value = c.low + 0x7FFFu;
    tailBytes = 2;
  } else {
    value = c.low;
    tailBytes = 4;
  }
  if ((value & kTop) != 0) {
    c.EmitHeld(static_cast<uint8_t>(c.pending + 1), 0x00);
  } else {
    c.EmitHeld(c.pending, 0xFF);
  }
  // low holds 31 bits: the tail bytes are bits 30..23, 22..15, 14..7 and
  // 6..0 followed by a zero bit.
  c.Room(4);
  const uint32_t bits = value << 1;
  for (int i = 0; i < tailBytes; ++i) c.Emit(static_cast<uint8_t>(bits >> (24 - 8 * i)));
  Store(c);
}

inline void RangeEncoder::Adapt(ResidualState* state, uint32_t value) {
  // (value + 1) / 2 in signed 32-bit arithmetic: value + 1 wraps for the
  // largest code, as it does in the reader. k moves by one step at most,
  // without a branch.
  const int32_t half = static_cast<int32_t>(value + 1u) / 2;
  const uint32_t sum = state->sum + static_cast<uint32_t>(half) - ((state->sum + 16) >> 5);
  const uint32_t k = state->k;
  const uint32_t down = sum < KBoundaries[k] ? 1u : 0u;
  const uint32_t up = down == 0 && k < 31 && sum >= KBoundaries[k < 31 ? k + 1 : 31] ? 1u : 0u;
  state->sum = sum;
  state->k = k - down + up;
}

void RangeEncoder::EncodeResidual(ResidualState* state, int32_t residual) {
  Coder c = Load();
  if (version_ < 3990) {
    c.Residual<false>(*state, residual, version_);
  } else {
    c.Residual<true>(*state, residual, version_);
  }
  Store(c);
}

template <bool k3990>
bool RangeEncoder::Run(ResidualState* first, const int32_t* a, ResidualState* second, const int32_t* b,
                       int32_t count) {
  Coder c = Load();
  ResidualState s1 = *first;
  ResidualState s2 = second != nullptr ? *second : ResidualState{};
  const int32_t version = version_;
  bool fits = true;
  for (int32_t i = 0; i < count; ++i) {
    if (!ResidualFits(a[i])) {
      fits = false;
      break;
    }
    c.Residual<k3990>(s1, a[i], version);
    if (second == nullptr) continue;
    if (!ResidualFits(b[i])) {
      fits = false;
      break;
    }
    c.Residual<k3990>(s2, b[i], version);
  }
  *first = s1;
  if (second != nullptr) *second = s2;
  Store(c);
  return fits;
}

bool RangeEncoder::EncodeResiduals(ResidualState* first, const int32_t* a, ResidualState* second,
                                   const int32_t* b, int32_t count) {
  return version_ < 3990 ? Run<false>(first, a, second, b, count) : Run<true>(first, a, second, b, count);
}

}  // namespace ape
