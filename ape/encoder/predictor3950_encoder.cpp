#include "ape/encoder/predictor3950_encoder.h"

#include "ape/decoder/wrap_math.h"

namespace ape {
namespace {
// Sign term paired with a history value: opposite to its sign, 0 for 0.
int32_t SignTerm(int32_t v) { return v > 0 ? -1 : (v < 0 ? 1 : 0); }
}  // namespace

Predictor3950Encoder::Predictor3950Encoder(bool* ok, int32_t compressionLevel, int32_t version) {
  *ok = false;
  const LevelStages stages = StagesForLevel(compressionLevel, version);
  if (!stages.supported) return;
  // The filters of level 5000 always follow the 3990 adaptation rule.
  const int32_t filterVersion = compressionLevel == 5000 ? 3990 : version;
  for (int32_t i = 0; i < stages.count; ++i) {
    bool built = false;
    filters_[i] = std::make_unique<NnFilterEncoder>(&built, stages.stages[i].order,
                                                    stages.stages[i].shift, filterVersion);
    if (!built) return;
  }
  filterCount_ = stages.count;
  *ok = true;
}

void Predictor3950Encoder::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  ownWeights_[0] = 360;
  ownWeights_[1] = 317;
  ownWeights_[2] = -109;
  ownWeights_[3] = 98;
  for (int32_t& w : crossWeights_) w = 0;
  own_.Reset();
  cross_.Reset();
  ownSigns_.Reset();
  crossSigns_.Reset();
  previousOutput_ = 0;
  previousOther_ = 0;
  lastStage2_ = 0;
  counter_ = 0;
}

int32_t Predictor3950Encoder::Compress(int32_t value, int32_t other) {
  if (counter_ == PredictorHistory::kWindow) {
    own_.Roll();
    cross_.Roll();
    ownSigns_.Roll();
    crossSigns_.Roll();
    counter_ = 0;
  }
  const int32_t stage2 = WrapSub(value, WrapMul(previousOutput_, 31) >> 5);
  previousOutput_ = value;

  own_[0] = lastStage2_;
  own_[-1] = WrapSub(own_[0], own_[-1]);
  cross_[0] = WrapSub(other, WrapMul(previousOther_, 31) >> 5);
  previousOther_ = other;
  cross_[-1] = WrapSub(cross_[0], cross_[-1]);

  int32_t predA = 0;
  for (int i = 0; i < 4; ++i) predA = WrapAdd(predA, WrapMul(own_[-i], ownWeights_[i]));
  int32_t predB = 0;
  for (int i = 0; i < 5; ++i) predB = WrapAdd(predB, WrapMul(cross_[-i], crossWeights_[i]));
  const int32_t x = WrapSub(stage2, WrapAdd(predA, predB >> 1) >> 10);

  ownSigns_[0] = SignTerm(own_[0]);
  ownSigns_[-1] = SignTerm(own_[-1]);
  crossSigns_[0] = SignTerm(cross_[0]);
  crossSigns_[-1] = SignTerm(cross_[-1]);
  if (x > 0) {
    for (int i = 0; i < 4; ++i) ownWeights_[i] = WrapSub(ownWeights_[i], ownSigns_[-i]);
    for (int i = 0; i < 5; ++i) crossWeights_[i] = WrapSub(crossWeights_[i], crossSigns_[-i]);
  } else if (x < 0) {
    for (int i = 0; i < 4; ++i) ownWeights_[i] = WrapAdd(ownWeights_[i], ownSigns_[-i]);
    for (int i = 0; i < 5; ++i) crossWeights_[i] = WrapAdd(crossWeights_[i], crossSigns_[-i]);
  }
  lastStage2_ = stage2;

  own_.Advance();
  cross_.Advance();
  ownSigns_.Advance();
  crossSigns_.Advance();
  ++counter_;

  int32_t residual = x;
  for (int32_t i = 0; i < filterCount_; ++i) residual = filters_[i]->Compress(residual);
  return residual;
}

}  // namespace ape
