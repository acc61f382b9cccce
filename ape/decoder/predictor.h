#pragma once
#include <cstdint>

namespace ape {

// Turns one channel's residuals into sample values, one per block.
class Predictor {
 public:
  virtual ~Predictor() = default;
  // `other` is the other-channel input (used from version 3950 on).
  virtual int32_t Decompress(int32_t value, int32_t other) = 0;
  // Back to the start state; always returns 0.
  virtual int32_t Reset() = 0;
  // Decompress (values[i], 0) for each value of a run, in place.
  virtual void DecompressRun(int32_t* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) values[i] = Decompress(values[i], 0);
  }
};

// The predictor of a file version (Predictor3950 from 3950, else
// Predictor3930). nullptr with *errorCode set when the compression level is
// not supported by that class or memory runs out. Reset before first use.
Predictor* CreatePredictor(int32_t compressionLevel, int32_t version, int32_t* errorCode);

}  // namespace ape
