#pragma once
#include <cstdint>
#include <memory>

namespace ape {

// The compress direction of a Predictor: Compress takes the sample value
// that Predictor::Decompress must return and gives the residual that makes
// it do so. `other` is the same other-channel input the decoder passes.
class PredictorEncoder {
 public:
  virtual ~PredictorEncoder() = default;
  virtual int32_t Compress(int32_t value, int32_t other) = 0;
  virtual void Reset() = 0;
  // Compress of a run: out[i] = Compress(values[i], others ? others[i] : 0).
  // out may be values.
  virtual void CompressRun(const int32_t* values, const int32_t* others, int32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) out[i] = Compress(values[i], others != nullptr ? others[i] : 0);
  }
};

// NN filter stages of a compression level, in build order (largest first).
struct NnStage {
  int32_t order;
  int32_t shift;
};
struct LevelStages {
  bool supported;
  int32_t count;
  NnStage stages[3];
};
// Level 5000 exists only from version 3950 on.
LevelStages StagesForLevel(int32_t compressionLevel, int32_t version);

// The encoder twin of the predictor the decoder builds for this version
// (3930-3949: Predictor3930, 3950 on: Predictor3950), reset and ready;
// nullptr for an unsupported level or version.
std::unique_ptr<PredictorEncoder> CreatePredictorEncoder(int32_t compressionLevel, int32_t version);

}  // namespace ape
