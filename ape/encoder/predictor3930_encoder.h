#pragma once
#include <cstdint>
#include <memory>

#include "ape/common/predictor_history.h"
#include "ape/encoder/nn_filter_encoder.h"
#include "ape/encoder/predictor_encoder.h"

namespace ape {

// Encoder twin of Predictor3930 (versions 3930-3949): undoes the 31/32
// smoothing, then the four-tap sign-sign stage over the channel's own
// history, then the level's NN filters, largest first.
class Predictor3930Encoder final : public PredictorEncoder {
 public:
  Predictor3930Encoder(bool* ok, int32_t compressionLevel, int32_t version);
  int32_t Compress(int32_t value, int32_t other) override;
  void Reset() override;

 private:
  std::unique_ptr<NnFilterEncoder> filters_[2];
  int32_t filterCount_ = 0;
  PredictorHistory history_;
  int32_t counter_ = 0;
  int32_t weights_[4] = {};
  int32_t previousOutput_ = 0;
};

}  // namespace ape
