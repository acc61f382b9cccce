#pragma once
#include <cstdint>
#include <vector>

#include "ape/common/bit_reader.h"

namespace ape {

// The range coder that RangeBitReader reads back. One coded segment is
// Begin, any number of EncodeResidual / primitive calls, then End; the
// segment's bytes are appended to the output in logical-stream order (the
// order RangeBitReader consumes them, before the word swap of the file).
//
// The coder keeps a 31-bit `low` plus a carry bit, emits a byte whenever the
// range falls to 2^23 or below, exactly where the reader shifts one in, and
// holds back runs of 0xFF bytes until it knows whether a carry reaches them.
// The segment starts with a dummy byte that the reader skips.
class RangeEncoder {
 public:
  // version selects the residual model (before 3990: the k-based overflow
  // model, 3990 on: the pivot model), the split of wide bases (3910 on) and
  // the end-of-segment rule (up to 3950 the reader steps back two bytes).
  RangeEncoder(int32_t version, std::vector<uint8_t>* output);

  void Begin();
  // Codes one signed residual for a channel and adapts its state. Residuals
  // must lie in (-2^30, 2^30]; ResidualFits tells.
  void EncodeResidual(ResidualState* state, int32_t residual);
  // The residuals a[0..count) of one channel, or with `second` the pairs
  // (a[i], b[i]) of two channels coded in turn, as EncodeResidual would
  // code them one by one, with the coder in registers. Stops and gives
  // false at the first residual ResidualFits refuses.
  bool EncodeResiduals(ResidualState* first, const int32_t* a, ResidualState* second, const int32_t* b,
                       int32_t count);
  // Closes the segment so that the next one starts where the reader's
  // EndFrame leaves it.
  void End();

  static bool ResidualFits(int32_t residual) {
    return residual > -(1 << 30) && residual <= (1 << 30);
  }

  // Raw bits, mirroring RangeBitReader's DecodeBits.
  void EncodeBits(uint32_t value, uint32_t shift);

  uint32_t Range() const { return range_; }

 private:
  struct Coder;  // the registers while values are coded (in the .cpp)
  Coder Load();
  void Store(const Coder& coder);
  template <bool k3990>
  bool Run(ResidualState* first, const int32_t* a, ResidualState* second, const int32_t* b, int32_t count);
  static void Adapt(ResidualState* state, uint32_t value);

  int32_t version_;
  std::vector<uint8_t>* output_;
  uint32_t low_ = 0;      // bit 31: carry into the held-back bytes
  uint32_t range_ = 0;
  uint8_t pending_ = 0;   // the last byte not yet emitted
  uint32_t pendingFF_ = 0;  // 0xFF bytes held back after it
};

// The unsigned code of a signed residual, as the reader maps it back:
// r > 0 -> 2r - 1, r <= 0 -> -2r. Without a branch: the sign of a residual
// is as good as random.
inline uint32_t ResidualToCode(int32_t residual) {
  const uint32_t twice = 2u * static_cast<uint32_t>(residual);
  const uint32_t positive = 0u - static_cast<uint32_t>(residual > 0);
  return ((twice - 1u) & positive) | ((0u - twice) & ~positive);
}

}  // namespace ape
