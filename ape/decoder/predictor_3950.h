#pragma once
#include <cstdint>

#include "ape/container/owner.h"
#include "ape/decoder/nn_filter.h"
#include "ape/decoder/predictor.h"
#include "ape/decoder/predictor_history.h"

namespace ape {

// The predictor of files of version 3950 and later: NN filters chosen by the
// compression level (1000..5000), an adaptive stage over the channel's own
// outputs and a filtered input from the other channel, and first-order
// smoothing.
class Predictor3950 final : public Predictor {
 public:
  // errorCode: 0, -1 for an unsupported level, or an NnFilter error.
  Predictor3950(int32_t* errorCode, int32_t compressionLevel, int32_t version);

  int32_t Decompress(int32_t value, int32_t other) override;
  int32_t Reset() override;

  const int32_t* WeightsA() const { return ma_; }
  const int32_t* WeightsB() const { return mb_; }
  // Filter i in build order (largest first), or nullptr.
  const NnFilter* Filter(int32_t i) const { return i < filterCount_ ? filters_[i].Get() : nullptr; }

 private:
  Owner<NnFilter> filters_[3];
  int32_t filterCount_ = 0;
  PredictorHistory a_;
  PredictorHistory b_;
  PredictorHistory adaptA_;
  PredictorHistory adaptB_;
  int32_t counter_ = 0;
  int32_t ma_[4] = {};
  int32_t mb_[5] = {};
  int32_t lastStage2_ = 0;
  int32_t previousOther_ = 0;
  int32_t previousOutput_ = 0;
  int32_t version_ = 0;
};

}  // namespace ape
