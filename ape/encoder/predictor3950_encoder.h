#pragma once
#include <cstdint>
#include <memory>

#include "ape/common/predictor_stage_3950.h"
#include "ape/encoder/nn_filter_encoder.h"
#include "ape/encoder/predictor_encoder.h"

namespace ape {

// Encoder twin of Predictor3950 (version 3950 on): undoes the 31/32
// smoothing, then the sign-sign stage over the channel's own differences and
// the other channel's filtered input, then the level's NN filters, largest
// first.
class Predictor3950Encoder final : public PredictorEncoder {
 public:
  Predictor3950Encoder(bool* ok, int32_t compressionLevel, int32_t version);
  int32_t Compress(int32_t value, int32_t other) override;
  void Reset() override;
  // The channels do not depend on each other here (the encoder knows both
  // inputs), so a run goes through the stage, then through each filter.
  void CompressRun(const int32_t* values, const int32_t* others, int32_t* out, int32_t count) override;
  // CompressRun of both channels of a stereo pair, stage and filters of the
  // two stepped in turn so that their chains overlap.
  static void CompressRunPair(Predictor3950Encoder& a, const int32_t* valuesA, const int32_t* othersA,
                              int32_t* outA, Predictor3950Encoder& b, const int32_t* valuesB,
                              const int32_t* othersB, int32_t* outB, int32_t count);

 private:
  std::unique_ptr<NnFilterEncoder> filters_[3];
  int32_t filterCount_ = 0;
  Stage3950State stage_ = {};  // shared with the decoder's form
  int32_t previousOutput_ = 0;
};

}  // namespace ape
