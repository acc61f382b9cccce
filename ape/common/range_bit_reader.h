#pragma once
#include <cstdint>

#include "ape/common/bit_reader.h"

namespace ape {

class Decompressor;

// The range decoder with the adaptive two-level residual model, for files of
// version 3900 and later. The coded segment of a frame is read as
// ResetState (per channel), BeginFrame, DecodeResidual..., EndFrame.
class RangeBitReader final : public BitReader {
 public:
  static constexpr int32_t kBufferBytes = 16384;

  RangeBitReader() = default;
  ~RangeBitReader() override;

  // Keeps the word before the current one, so that the two-byte step back at
  // the end of a segment (versions up to 3950) never leaves the buffer.
  int32_t Refill() override;
  // A self-contained coded segment of `count` residuals with its own state.
  void DecodeArray(int32_t* output, int32_t count, int32_t bytesRequired) override;
  // Method 0 reads a raw 32-bit word; other methods read nothing and give 0.
  uint32_t DecodeRaw(int32_t method, int32_t param1, int32_t param2) override;
  int32_t DecodeResidual(ResidualState* state) override;
  // The residuals of `count` blocks of one channel, as `count` calls of
  // DecodeResidual would give them, with the decoder state held in registers.
  void DecodeResiduals(ResidualState* state, int32_t* out, int32_t count);
  // `count` blocks of two channels coded in turn: first, then second.
  void DecodeResidualPairs(ResidualState* first, int32_t* outFirst, ResidualState* second,
                           int32_t* outSecond, int32_t count);
  void ResetState(ResidualState* state) override;
  void BeginFrame() override;
  void EndFrame() override;

  // Range decoder primitives, exposed for the readers built on this one.
  // DecodeScaled(shift): low / (range >> shift), low unchanged.
  uint32_t DecodeScaled(uint32_t shift);
  // DecodeBits(shift): `shift` raw bits from the coded segment.
  uint32_t DecodeBits(uint32_t shift);

  uint32_t Low() const { return low_; }
  uint32_t Range() const { return range_; }

  // The coder's registers, held in locals while a run of values decodes.
  struct Coder;

  // DecodeResidualPairs handing each pair to sink(i, first, second) as soon
  // as it is decoded (second is 0 without a second state), so that the
  // caller's work on a pair overlaps the decoding of the next. Defined in
  // range_decoder_core.h.
  template <typename Sink>
  void DecodePairsWith(ResidualState* first, ResidualState* second, int32_t count, Sink&& sink);

 private:
  Coder Load() const;
  void Store(const Coder& coder);
  template <typename Band, typename Sink>
  void DecodeRun(ResidualState* first, ResidualState* second, int32_t count, Sink&& sink);
  // A zero range can only come from corrupt data: flag the frame and keep
  // the decoder in a state where every loop still ends.
  void GuardRange();

  uint32_t low_ = 0;
  uint32_t range_ = 0;
  uint32_t lastBytes_ = 0;
  uint32_t refillThreshold_ = 0;
};

// Builds the range-coded reader for a file of version 3900 or later on the
// source's FileIo (InfoId::Io); nullptr only when it cannot be allocated.
// Check InitResult() before use.
BitReader* CreateRangeBitReader(Decompressor* source, int32_t version);

}  // namespace ape
