#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "ape/encoder/predictor_encoder.h"

namespace ape {

class Predictor3950Encoder;

// What a frame's coding depends on besides its PCM.
struct FrameFormat {
  int32_t version = 3990;
  int32_t compressionLevel = 2000;
  int32_t channels = 2;
  int32_t bitsPerSample = 16;
};

// Codes whole frames. Every Encode starts from the reset state, so its
// bytes depend only on the format and the frame's PCM: frames can be coded
// in any order or in parallel (one FrameEncoder per thread).
class FrameEncoder {
 public:
  explicit FrameEncoder(const FrameFormat& format);

  // False when the format cannot be coded (channels, bits, level, version).
  bool Valid() const { return valid_; }

  // Appends the frame in logical-stream order: the header word (CRC-32 of
  // the PCM shifted right by one, bit 31 set when a FrameCode word follows),
  // the FrameCode word if any, then the range-coded residuals. False when a
  // residual falls outside the coder's range (not reachable from 8-, 16- or
  // 24-bit PCM); the output is then unchanged.
  bool Encode(const uint8_t* pcm, int32_t blocks, std::vector<uint8_t>* output);

 private:
  FrameFormat format_;
  bool valid_ = false;
  std::unique_ptr<PredictorEncoder> mid_;
  std::unique_ptr<PredictorEncoder> side_;
  // Both by their concrete type from version 3950, or null.
  Predictor3950Encoder* mid3950_ = nullptr;
  Predictor3950Encoder* side3950_ = nullptr;
};

}  // namespace ape
