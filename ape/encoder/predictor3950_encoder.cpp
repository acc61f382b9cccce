/*
 * Codes samples in two steps: an adaptive stage that also sees the other channel's value, then a
 * chain of NN filters over what the stage leaves. The stage state and the previous sample carry
 * over between calls, whether samples come singly, as a run or as a pair of runs. The scalar paths
 * work on a local Stage3950 and must save it back before returning, or the next call would predict
 * from stale state.
 */
#include "ape/encoder/predictor3950_encoder.h"

#include "ape/common/wrap_math.h"
#include "ape/encoder/stage_pair.h"

namespace ape {
namespace {
// The residual x that makes the decoder's stage and smoothing return
// `value`: the stage value is the value less the smoothing term.
template <class Stage>
inline int32_t StageStep(Stage& stage, int32_t& previousOutput, int32_t value, int32_t other) {
  // With a previous sample of 64 the smoothing term is 1984 >> 5 = 62, so a value of 100 gives y =
  // 38; a prediction of 30 then leaves x = 8.
  const int32_t y = WrapSub(value, WrapMul(previousOutput, 31) >> 5);
  previousOutput = value;
  // The prediction has to come before Update, which adapts the stage with this step's own x and y.
  const int32_t x = WrapSub(y, stage.Predict(other));
  stage.Update(x, y);
  return x;
}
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
  ResetStage3950(&stage_);
  previousOutput_ = 0;
}

int32_t Predictor3950Encoder::Compress(int32_t value, int32_t other) {
  Stage3950 stage(stage_);
  int32_t residual = StageStep(stage, previousOutput_, value, other);
  stage.Save(&stage_);
  for (int32_t i = 0; i < filterCount_; ++i) residual = filters_[i]->Compress(residual);
  return residual;
}

void Predictor3950Encoder::CompressRun(const int32_t* values, const int32_t* others, int32_t* out,
                                       int32_t count) {
  Stage3950 stage(stage_);
  int32_t previous = previousOutput_;
  if (others != nullptr) {
    for (int32_t i = 0; i < count; ++i) out[i] = StageStep(stage, previous, values[i], others[i]);
  } else {
    for (int32_t i = 0; i < count; ++i) out[i] = StageStep(stage, previous, values[i], 0);
  }
  stage.Save(&stage_);
  previousOutput_ = previous;
  // The stage never reads a filter's result, so the whole run can pass through it first and then
  // through one filter after another, in place.
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->CompressRun(out, count);
}

void Predictor3950Encoder::CompressRunPair(Predictor3950Encoder& a, const int32_t* valuesA,
                                           const int32_t* othersA, int32_t* outA, Predictor3950Encoder& b,
                                           const int32_t* valuesB, const int32_t* othersB, int32_t* outB,
                                           int32_t count) {
  // The filter loop below indexes both chains with a's count, and the paired stage loop reads both
  // others arrays, so unequal counts or a missing array go one channel at a time.
  if (a.filterCount_ != b.filterCount_ || othersA == nullptr || othersB == nullptr) {
    a.CompressRun(valuesA, othersA, outA, count);
    b.CompressRun(valuesB, othersB, outB, count);
    return;
  }
  if (StagePairAvx2Usable()) {
    StagePairAvx2(StageRun{&a.stage_, &a.previousOutput_, valuesA, othersA, outA},
                  StageRun{&b.stage_, &b.previousOutput_, valuesB, othersB, outB}, count);
  } else {
    Stage3950 stageA(a.stage_);
    Stage3950 stageB(b.stage_);
    int32_t previousA = a.previousOutput_;
    int32_t previousB = b.previousOutput_;
    for (int32_t i = 0; i < count; ++i) {
      // A's residual is written before B's step reads its inputs, so outA must not share memory
      // with valuesB or othersB.
      outA[i] = StageStep(stageA, previousA, valuesA[i], othersA[i]);
      outB[i] = StageStep(stageB, previousB, valuesB[i], othersB[i]);
    }
    stageA.Save(&a.stage_);
    stageB.Save(&b.stage_);
    a.previousOutput_ = previousA;
    b.previousOutput_ = previousB;
  }
  // Filter i finishes the run for both channels before filter i + 1 starts, since its output in
  // outA and outB is the next one's input.
  for (int32_t i = 0; i < a.filterCount_; ++i) {
    NnFilterEncoder::CompressRunPair(*a.filters_[i], outA, *b.filters_[i], outB, count);
  }
}

}  // namespace ape
