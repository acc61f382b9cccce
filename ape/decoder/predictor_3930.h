#pragma once
#include <cstdint>

#include "ape/container/owner.h"
#include "ape/decoder/nn_filter.h"
#include "ape/decoder/predictor.h"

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
  void DecompressRun(int32_t* values, int32_t count) override;

  const int32_t* Weights() const { return stage_.m; }

  // The adaptive stage after the filters: h holds the last four stage
  // outputs, newest first (a sliding window in place of a history array).
  struct Stage {
    int32_t h[4];
    int32_t m[4];
    int32_t previousOutput;
  };

 private:
  // Built largest first, applied in reverse order.
  Owner<NnFilter> filters_[2];
  int32_t filterCount_ = 0;
  Stage stage_ = {};
};

}  // namespace ape
