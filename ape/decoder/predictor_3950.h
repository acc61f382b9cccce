#pragma once
#include <cstdint>

#include "ape/container/owner.h"
#include "ape/decoder/nn_filter.h"
#include "ape/decoder/predictor.h"
#include "ape/decoder/predictor_stage_3950.h"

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
  void DecompressRun(int32_t* values, int32_t count) override;

  // The two channels of a stereo frame, block by block: the side value of a
  // block takes the previous block's mid value (*lastMid) as its other
  // input, the mid value takes that block's side value. Decodes in place.
  static void DecompressPairs(Predictor3950& side, Predictor3950& mid, int32_t* sideValues,
                              int32_t* midValues, int32_t* lastMid, int32_t count);

  const int32_t* WeightsA() const { return stage_.ma; }
  const int32_t* WeightsB() const { return stage_.mb; }
  // Filter i in build order (largest first), or nullptr.
  const NnFilter* Filter(int32_t i) const { return i < filterCount_ ? filters_[i].Get() : nullptr; }

 private:
  void FilterRun(int32_t* values, int32_t count);

  Owner<NnFilter> filters_[3];
  int32_t filterCount_ = 0;
  Stage3950State stage_ = {};
  int32_t previousOutput_ = 0;  // for the smoothing after the stage
  int32_t version_ = 0;
};

}  // namespace ape
