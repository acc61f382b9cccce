#pragma once
#include <cstdint>

#include "ape/container/owner.h"
#include "ape/decoder/nn_filter.h"
#include "ape/decoder/predictor.h"
#include "ape/decoder/predictor_history.h"

namespace ape {

// The predictor of files of versions 3930 to 3949: NN filters chosen by the
// compression level (1000..4000), an adaptive four-tap stage on the channel's
// own outputs, and first-order smoothing.
class Predictor3930 final : public Predictor {
 public:
  // errorCode: 0, -1 for an unsupported level, or an NnFilter error.
  Predictor3930(int32_t* errorCode, int32_t compressionLevel, int32_t version);

  int32_t Decompress(int32_t value, int32_t other) override;
  int32_t Reset() override;

  const int32_t* Weights() const { return m_; }

 private:
  // Built largest first, applied in reverse order.
  Owner<NnFilter> filters_[2];
  int32_t filterCount_ = 0;
  PredictorHistory history_;
  int32_t counter_ = 0;
  int32_t m_[4] = {};
  int32_t previousOutput_ = 0;
};

}  // namespace ape
