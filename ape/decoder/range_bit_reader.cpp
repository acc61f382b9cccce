/*
 * Decodes range-coded residuals from a buffer of 32-bit words that slides over the input.
 * BeginFrame primes the coder, DecodeResidual then yields one value per call while adapting the
 * caller's ResidualState, and EndFrame puts the bit position where the next frame expects it. The
 * decoding steps share bitIndex_, low_, range_ and lastBytes_, so they must run in exactly the
 * stream's order. Impossible states set corrupt_ and decoding goes on with harmless numbers, so
 * the caller has to look at that flag.
 */
#include "ape/decoder/range_bit_reader.h"

#include <cstring>

#include "ape/container/error_code.h"
#include "ape/decoder/overflow_models.h"
#include "ape/decoder/word_io.h"

namespace ape {
namespace {
constexpr uint32_t kBottom = 1u << 23;  // normalise while range <= this
}

RangeBitReader::~RangeBitReader() = default;

int32_t RangeBitReader::Refill() {
  if (!words_) return ErrorCode::Undefined;
  if (bitIndex_ > bitCount_) {
    corrupt_ = true;
    bitIndex_ = bitCount_;
  }
  const uint32_t consumed = bitIndex_ / 32;
  // One consumed word is kept so that the step back in EndFrame stays inside the buffer. At bit
  // 100 three words are consumed, two are dropped and the position becomes 36.
  const uint32_t drop = consumed > 0 ? consumed - 1 : 0;
  if (drop == 0) return ErrorCode::Success;
  // The two ranges can overlap, which memmove allows and memcpy does not.
  std::memmove(words_.Get(), words_.Get() + drop, (elementCount_ - drop) * 4);
  bitIndex_ -= drop * 32;
  return ReadWordsLe(io_, words_.Get() + (elementCount_ - drop), drop);
}

uint32_t RangeBitReader::NextByte() {
  const uint32_t w = bitIndex_ >> 5;
  if (w >= elementCount_) {
    corrupt_ = true;
    return 0;
  }
  // Bytes are taken from the top of each word down: bit position 40 is word 1 with a shift of 16.
  // The position must be a multiple of 8, which BeginFrame sees to.
  const uint32_t b = (words_[w] >> (24 - (bitIndex_ & 31))) & 0xFF;
  bitIndex_ += 8;
  return b;
}

bool RangeBitReader::GuardRange() {
  if (range_ != 0) return true;
  corrupt_ = true;
  // A range of 1 keeps later divisions defined and lets the loops that shift the range up come to
  // an end.
  range_ = 1;
  return false;
}

void RangeBitReader::Normalize() {
  while (range_ <= kBottom) {
    lastBytes_ = (lastBytes_ << 8) | NextByte();
    // The coder runs one bit behind the bytes: low_ takes the last bit of the previous byte and
    // the top seven of the new one. After 0x01, the byte 0x80 adds 0xC0.
    low_ = (low_ << 8) | ((lastBytes_ >> 1) & 0xFF);
    range_ <<= 8;
    if (!GuardRange()) break;
  }
}

// Only range_ is scaled here; the caller must still take the symbol's start off low_ and widen
// range_ by the symbol's width. DecodeBits completes its own step.
uint32_t RangeBitReader::DecodeScaled(uint32_t shift) {
  Normalize();
  range_ = shift < 32 ? range_ >> shift : 0;
  if (!GuardRange()) return 0;
  return low_ / range_;
}

uint32_t RangeBitReader::DecodeBits(uint32_t shift) {
  Normalize();
  // Shifting a 32-bit value by 32 or more is undefined, so such a width becomes range 0, which
  // GuardRange reports.
  range_ = shift < 32 ? range_ >> shift : 0;
  if (!GuardRange()) return 0;
  const uint32_t v = low_ / range_;
  low_ -= v * range_;
  return v;
}

void RangeBitReader::ResetState(ResidualState* state) {
  // The two start values agree: KBoundaries[10] is 16384, the lowest sum that keeps k at 10.
  state->k = 10;
  state->sum = 16384;
}

void RangeBitReader::BeginFrame() {
  AlignToByte();
  if (bitIndex_ + 16 >= bitCount_) Refill();
  NextByte();  // the encoder's dummy byte
  const uint32_t b = NextByte();
  lastBytes_ = b;
  low_ = b >> 1;
  // Seven bits are loaded, hence a range of 2^7. The first Normalize reads three more bytes and
  // brings it to 2^31.
  range_ = 128;
  refillThreshold_ = bitCount_ > 512 ? bitCount_ - 512 : 0;
}

void RangeBitReader::EndFrame() {
  GuardRange();
  // Makes the same moves as Normalize without reading the bytes; low_ can go stale because
  // BeginFrame sets it anew.
  while (range_ <= kBottom) {
    bitIndex_ += 8;
    range_ <<= 8;
  }
  if (version_ <= 3950) {
    if (bitIndex_ >= 16) {
      bitIndex_ -= 16;
    } else {
      corrupt_ = true;
      bitIndex_ = 0;
    }
  }
}

uint32_t RangeBitReader::DecodeRaw(int32_t method, int32_t, int32_t) {
  return method == 0 ? ReadBits(32) : 0;
}

uint32_t RangeBitReader::DecodeValue3900(ResidualState* state) {
  const uint32_t t = DecodeScaled(16);
  uint32_t o = static_cast<uint32_t>(FindOverflowSymbol(OverflowModel3900, t));
  low_ -= range_ * OverflowModel3900[o];
  range_ *= OverflowModel3900[o + 1] - OverflowModel3900[o];
  uint32_t bits;
  if (o == kOverflowEscape) {
    bits = DecodeBits(5);
    o = 0;
  } else {
    // With k at 10 there are 9 low bits, so overflow 2 and base 5 give 5 + (2 << 9) = 1029.
    bits = state->k > 0 ? state->k - 1 : 0;
  }
  uint32_t base;
  if (bits <= 16 || version_ < 3910) {
    base = DecodeBits(bits);
  } else {
    // Normalize only ensures a range above 2^23, so one wide shift could leave 0. The low half
    // comes first here, unlike the escape in DecodeValue3990.
    const uint32_t lowPart = DecodeBits(16);
    const uint32_t highPart = DecodeBits(bits - 16);
    base = lowPart | (highPart << 16);
  }
  return base + (bits < 32 ? o << bits : 0);
}

uint32_t RangeBitReader::DecodeValue3990(ResidualState* state) {
  uint32_t pivot = state->sum >> 5;
  // A small sum would otherwise lead to a division by zero below.
  if (pivot == 0) pivot = 1;
  const uint32_t t = DecodeScaled(16);
  uint32_t o = static_cast<uint32_t>(FindOverflowSymbol(OverflowModel3990, t));
  low_ -= range_ * OverflowModel3990[o];
  range_ *= OverflowModel3990[o + 1] - OverflowModel3990[o];
  if (o == kOverflowEscape) {
    const uint32_t high = DecodeBits(16);
    const uint32_t lowHalf = DecodeBits(16);
    o = (high << 16) | lowHalf;
  }
  uint32_t base;
  if (pivot < 65536) {
    Normalize();
    range_ /= pivot;
    if (!GuardRange()) return 0;
    base = low_ / range_;
    low_ -= range_ * base;
  } else {
    uint32_t bits = 0;
    while (bits < 32 && (pivot >> bits) != 0) ++bits;
    // Splits a large pivot into two divisors of at most 16 bits or so: 100000 has 17 bits, giving
    // split 2 and pivotA 50001.
    const uint32_t split = 1u << (bits - 16);
    const uint32_t pivotA = pivot / split + 1;
    Normalize();
    range_ /= pivotA;
    if (!GuardRange()) return 0;
    const uint32_t baseA = low_ / range_;
    low_ -= range_ * baseA;
    Normalize();
    range_ /= split;
    if (!GuardRange()) return 0;
    const uint32_t baseB = low_ / range_;
    low_ -= range_ * baseB;
    base = baseA * split + baseB;
  }
  return base + o * pivot;
}

int32_t RangeBitReader::DecodeResidual(ResidualState* state) {
  if (bitIndex_ > refillThreshold_) Refill();
  const uint32_t v = version_ >= 3990 ? DecodeValue3990(state) : DecodeValue3900(state);

  // Adapt the state: sum tracks about 16 times the mean coded magnitude.
  const int32_t half = static_cast<int32_t>(v + 1u) / 2;
  // From 16384, a v of 0 takes off 512 and leaves 15872, which is below KBoundaries[10], so k
  // falls to 9.
  state->sum = state->sum + static_cast<uint32_t>(half) - ((state->sum + 16) >> 5);
  if (state->k > 31) state->k = 31;
  if (state->sum < KBoundaries[state->k]) {
    // k cannot pass below 0, because KBoundaries[0] is 0 and no unsigned sum is less.
    --state->k;
  } else if (state->k < 31 && state->sum >= KBoundaries[state->k + 1]) {
    ++state->k;
  }

  // Fold the unsigned value back to a signed residual: 0, 1, -1, 2, -2, ...
  const int32_t sv = static_cast<int32_t>(v);
  return (v & 1) ? (sv >> 1) + 1 : -(sv >> 1);
}

void RangeBitReader::DecodeArray(int32_t* output, int32_t count, int32_t) {
  ResidualState state;
  ResetState(&state);
  BeginFrame();
  for (int32_t i = 0; i < count; ++i) output[i] = DecodeResidual(&state);
  EndFrame();
}

}  // namespace ape
