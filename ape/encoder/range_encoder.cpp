#include "ape/encoder/range_encoder.h"

#include "ape/decoder/overflow_models.h"

namespace ape {
namespace {
constexpr uint32_t kTop = 0x80000000u;     // carry bit of low
constexpr uint32_t kBottom = 0x00800000u;  // a byte is shifted out at or below this range
constexpr uint32_t kShiftBits = 23;        // low's top byte sits at bits 30..23

uint32_t BitLength(uint32_t v) {
  uint32_t n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}
}  // namespace

RangeEncoder::RangeEncoder(int32_t version, std::vector<uint8_t>* output)
    : version_(version), output_(output) {}

void RangeEncoder::Begin() {
  // The reader starts from 7 code bits and a range of 128 and normalises
  // three times before its first step: range 2^31 here, with the dummy byte
  // as the first held-back byte.
  low_ = 0;
  range_ = kTop;
  pending_ = 0;
  pendingFF_ = 0;
}

inline void RangeEncoder::ShiftByte() {
  if (low_ < (0xFFu << kShiftBits)) {
    // No carry and the top byte is not 0xFF: everything held back is final.
    Emit(pending_);
    for (; pendingFF_ != 0; --pendingFF_) Emit(0xFF);
    pending_ = static_cast<uint8_t>(low_ >> kShiftBits);
  } else if ((low_ & kTop) != 0) {
    // A carry reached the held-back bytes.
    Emit(static_cast<uint8_t>(pending_ + 1));
    for (; pendingFF_ != 0; --pendingFF_) Emit(0x00);
    pending_ = static_cast<uint8_t>(low_ >> kShiftBits);
  } else {
    // A 0xFF byte: a later carry may still turn it into 0x00.
    ++pendingFF_;
  }
  low_ = (low_ << 8) & (kTop - 1);
}

inline void RangeEncoder::Normalize() {
  while (range_ <= kBottom) {
    ShiftByte();
    range_ <<= 8;
  }
}

inline void RangeEncoder::Symbol(const uint32_t* model, uint32_t symbol) {
  Normalize();
  const uint32_t r = range_ >> 16;
  low_ += r * model[symbol];
  range_ = r * (model[symbol + 1] - model[symbol]);
}

inline void RangeEncoder::Bits(uint32_t value, uint32_t shift) {
  Normalize();
  const uint32_t r = range_ >> shift;
  low_ += value * r;
  range_ = r;
}

inline void RangeEncoder::Divided(uint32_t value, uint32_t divisor) {
  Normalize();
  const uint32_t r = range_ / divisor;
  low_ += value * r;
  range_ = r;
}

void RangeEncoder::EncodeSymbol(const uint32_t* model, int32_t symbol) {
  Symbol(model, static_cast<uint32_t>(symbol));
}
void RangeEncoder::EncodeBits(uint32_t value, uint32_t shift) { Bits(value, shift); }
void RangeEncoder::EncodeDivided(uint32_t value, uint32_t divisor) { Divided(value, divisor); }

void RangeEncoder::End() {
  // The reader's EndFrame skips bytes until its range exceeds 2^23 again;
  // the same normalisation here counts them.
  Normalize();
  uint32_t value;
  int tailBytes;
  if (version_ <= 3950) {
    // The reader steps back two bytes, so only two bytes of low are ours and
    // its code value takes 15 bits from whatever follows. Rounding low up to
    // a multiple of 2^15 keeps every such continuation inside the range
    // (which exceeds 2^23 here).
    value = low_ + 0x7FFFu;
    tailBytes = 2;
  } else {
    value = low_;
    tailBytes = 4;
  }
  if ((value & kTop) != 0) {
    Emit(static_cast<uint8_t>(pending_ + 1));
    for (; pendingFF_ != 0; --pendingFF_) Emit(0x00);
  } else {
    Emit(pending_);
    for (; pendingFF_ != 0; --pendingFF_) Emit(0xFF);
  }
  // low holds 31 bits: the tail bytes are bits 30..23, 22..15, 14..7 and
  // 6..0 followed by a zero bit.
  const uint32_t bits = value << 1;
  for (int i = 0; i < tailBytes; ++i) Emit(static_cast<uint8_t>(bits >> (24 - 8 * i)));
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

inline void RangeEncoder::EncodeValue3900(ResidualState* state, uint32_t value) {
  uint32_t bits = state->k != 0 ? state->k - 1 : 0;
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
  if (bits <= 16 || version_ < 3910) {
    Bits(base, bits);
  } else {
    Bits(base & 0xFFFFu, 16);
    Bits(base >> 16, bits - 16);
  }
}

inline void RangeEncoder::EncodeValue3990(ResidualState* state, uint32_t value) {
  uint32_t pivot = state->sum >> 5;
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

void RangeEncoder::EncodeResidual(ResidualState* state, int32_t residual) {
  const uint32_t value = ResidualToCode(residual);
  if (version_ < 3990) {
    EncodeValue3900(state, value);
  } else {
    EncodeValue3990(state, value);
  }
  Adapt(state, value);
}

}  // namespace ape
