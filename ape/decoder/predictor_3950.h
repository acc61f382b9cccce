#pragma once
#include <cstdint>

#include "ape/common/predictor_stage_3950.h"
#include "ape/common/wrap_math.h"
#include "ape/container/owner.h"
#include "ape/decoder/nn_filter.h"
#include "ape/decoder/predictor.h"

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

  // The filters alone over a run, in place. A stereo frame runs each
  // channel's filters, then the stage of the pair (PairStage): the side
  // value of a block takes the previous block's mid value as its other
  // input, the mid value takes that block's side value.
  void FilterRun(int32_t* values, int32_t count);
  // FilterRun of both channels of a stereo pair, their filters stepped in
  // turn.
  static void FilterRunPair(Predictor3950& side, int32_t* sideValues, Predictor3950& mid, int32_t* midValues,
                            int32_t count);

  // The stage of a stereo pair, one block at a time, for callers that
  // interleave it with other work; the state is held in registers until
  // the object goes.
  class PairStage {
   public:
    PairStage(Predictor3950& side, Predictor3950& mid, int32_t lastMid)
        : side_(side), mid_(mid), s_(side.stage_), m_(mid.stage_), sidePrevious_(side.previousOutput_),
          midPrevious_(mid.previousOutput_), lastMid_(lastMid) {}
    ~PairStage() {
      s_.Save(&side_.stage_);
      m_.Save(&mid_.stage_);
      side_.previousOutput_ = sidePrevious_;
      mid_.previousOutput_ = midPrevious_;
    }
    PairStage(const PairStage&) = delete;
    PairStage& operator=(const PairStage&) = delete;

    // One block: the filtered side and mid residuals in, their values out.
    void Step(int32_t* side, int32_t* mid) {
      *side = StageStep(s_, sidePrevious_, *side, lastMid_);
      lastMid_ = StageStep(m_, midPrevious_, *mid, *side);
      *mid = lastMid_;
    }
    int32_t LastMid() const { return lastMid_; }

   private:
    Predictor3950& side_;
    Predictor3950& mid_;
    Stage3950 s_;
    Stage3950 m_;
    int32_t sidePrevious_;
    int32_t midPrevious_;
    int32_t lastMid_;
  };

  // The stage of one channel on its own (mono frames and frames whose two
  // channels are the same), a value at a time, for callers that interleave
  // it with other work; the state is held in registers until the object
  // goes.
  class SingleStage {
   public:
    explicit SingleStage(Predictor3950& p) : p_(p), s_(p.stage_), previous_(p.previousOutput_) {}
    ~SingleStage() {
      s_.Save(&p_.stage_);
      p_.previousOutput_ = previous_;
    }
    SingleStage(const SingleStage&) = delete;
    SingleStage& operator=(const SingleStage&) = delete;

    // One value: the filtered residual in, the value out.
    void Step(int32_t* value) { *value = StageStep(s_, previous_, *value, 0); }

   private:
    Predictor3950& p_;
    Stage3950 s_;
    int32_t previous_;
  };

  // The stage and the smoothing of one value: x is the filtered residual.
  template <class Stage>
  static int32_t StageStep(Stage& stage, int32_t& previousOutput, int32_t x, int32_t other) {
    const int32_t y = WrapAdd(x, stage.Predict(other));
    stage.Update(x, y);
    const int32_t out = WrapAdd(y, WrapMul(previousOutput, 31) >> 5);
    previousOutput = out;
    return out;
  }

  const int32_t* WeightsA() const { return stage_.ma; }
  const int32_t* WeightsB() const { return stage_.mb; }
  // Filter i in build order (largest first), or nullptr.
  const NnFilter* Filter(int32_t i) const { return i < filterCount_ ? filters_[i].Get() : nullptr; }

 private:

  Owner<NnFilter> filters_[3];
  int32_t filterCount_ = 0;
  Stage3950State stage_ = {};
  int32_t previousOutput_ = 0;  // for the smoothing after the stage
  int32_t version_ = 0;
};

}  // namespace ape
