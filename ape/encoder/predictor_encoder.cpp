/*
 * Maps a compression level and version to its NN filter stages, and builds the matching encoder,
 * which is handed out only once its constructor has set ok and Reset has run.
 */
#include "ape/encoder/predictor_encoder.h"

#include "ape/encoder/predictor3930_encoder.h"
#include "ape/encoder/predictor3950_encoder.h"

namespace ape {

LevelStages StagesForLevel(int32_t compressionLevel, int32_t version) {
  switch (compressionLevel) {
    case 1000: return {true, 0, {}};
    case 2000: return {true, 1, {{16, 11}}};
    case 3000: return {true, 1, {{64, 11}}};
    case 4000: return {true, 2, {{256, 13}, {32, 10}}};
    case 5000:
      if (version >= 3950) return {true, 3, {{1280, 15}, {256, 13}, {16, 11}}};
      return {false, 0, {}};
    default: return {false, 0, {}};
  }
}

std::unique_ptr<PredictorEncoder> CreatePredictorEncoder(int32_t compressionLevel, int32_t version) {
  if (version < 3930) return nullptr;
  bool ok = false;
  std::unique_ptr<PredictorEncoder> predictor;
  if (version >= 3950) {
    predictor = std::make_unique<Predictor3950Encoder>(&ok, compressionLevel, version);
  } else {
    predictor = std::make_unique<Predictor3930Encoder>(&ok, compressionLevel, version);
  }
  // ok starts false, so a constructor that leaves it untouched counts as a failure; the unique_ptr
  // then frees the object on return.
  if (!ok) return nullptr;
  predictor->Reset();
  return predictor;
}

}  // namespace ape
