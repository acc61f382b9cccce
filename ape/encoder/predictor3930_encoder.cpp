/*
 * Turns one sample at a time into the residual from which the decoder can rebuild it. Compress
 * removes the smoothing term, subtracts a prediction made from past smoothed values, and passes
 * the difference through the filters in turn. The constructor only builds the filters; Reset loads
 * the starting weights, so it must run before the first Compress.
 */
#include "ape/encoder/predictor3930_encoder.h"

#include "ape/common/wrap_math.h"

namespace ape {

Predictor3930Encoder::Predictor3930Encoder(bool* ok, int32_t compressionLevel, int32_t version) {
  *ok = false;
  const LevelStages stages = StagesForLevel(compressionLevel, version);
  if (!stages.supported || stages.count > 2) return;
  for (int32_t i = 0; i < stages.count; ++i) {
    bool built = false;
    filters_[i] = std::make_unique<NnFilterEncoder>(&built, stages.stages[i].order,
                                                    stages.stages[i].shift, version);
    if (!built) return;
  }
  // Set only once all filters are built, so after a failure the loops over filters_ touch no empty
  // slot.
  filterCount_ = stages.count;
  *ok = true;
}

void Predictor3930Encoder::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  history_.Reset();
  weights_[0] = 360;
  weights_[1] = 317;
  weights_[2] = -109;
  weights_[3] = 98;
  previousOutput_ = 0;
  counter_ = 0;
}

int32_t Predictor3930Encoder::Compress(int32_t value, int32_t /*other*/) {
  if (counter_ == PredictorHistory::kWindow) {
    history_.Roll();
    counter_ = 0;
  }
  const int32_t smoothed = WrapSub(value, WrapMul(previousOutput_, 31) >> 5);
  previousOutput_ = value;

  const int32_t p[4] = {history_[-1], WrapSub(history_[-1], history_[-2]),
                        WrapSub(history_[-2], history_[-3]), WrapSub(history_[-3], history_[-4])};
  int32_t sum = 0;
  for (int i = 0; i < 4; ++i) sum = WrapAdd(sum, WrapMul(p[i], weights_[i]));
  // With the starting weights and past values 100, 0, 0, 0, p is 100, 100, 0, 0 and the sum 67700,
  // so 132 is subtracted.
  const int32_t x = WrapSub(smoothed, sum >> 9);
  history_[0] = smoothed;
  if (x != 0) {
    // Each weight moves one step toward the product of the signs.
    for (int i = 0; i < 4; ++i) {
      // A zero tap counts as positive, so its weight still moves.
      const int32_t sign = p[i] >= 0 ? 1 : -1;
      weights_[i] += x > 0 ? sign : -sign;
    }
  }
  history_.Advance();
  ++counter_;

  int32_t residual = x;
  for (int32_t i = 0; i < filterCount_; ++i) residual = filters_[i]->Compress(residual);
  return residual;
}

}  // namespace ape
