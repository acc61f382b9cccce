// Level 4000 below 3800: delay-pair cascades read from the frame.
#include "ape/legacy/extra_high.h"

#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/filter_stages.h"

namespace ape {

namespace {
using PairStage = void (*)(const int32_t*, int32_t*, int32_t, int32_t, int32_t);

// Each pair runs input -> output (second delay, subtracting), then output ->
// input (first delay, adding), last pair first.
void SymmetricPairs(PairStage stage, int32_t* input, int32_t* output, int32_t count,
                    int32_t pairCount, const int32_t* first, const int32_t* second) {
  // Runs pairCount + 1 times, as index 0 is included; with pairCount = 1 it handles pair 1, then
  // pair 0. The order matters, as each stage filters the result of the one before.
  for (int32_t k = pairCount; k >= 0; --k) {
    stage(input, output, count, second[k], -1);
    // Brings the pair's result back into input, so output is only a work array until the final
    // predictor.
    stage(output, input, count, first[k], +1);
  }
  AntiPredictorHigh().AntiPredict(input, output, count);
}

// One two-delay stage per pair, alternating direction, the result brought
// back into input.
void TwoDelayPairs(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                   const int32_t* first, const int32_t* second) {
  // Tells which array holds the latest result. The stages need separate source and destination
  // arrays, so each one writes to the other array.
  bool inOutput = false;
  for (int32_t k = pairCount; k >= 0; --k) {
    if (inOutput) {
      TwoDelayStage(output, input, count, first[k], second[k]);
    } else {
      TwoDelayStage(input, output, count, first[k], second[k]);
    }
    inOutput = !inOutput;
  }
  // Needed after an odd number of stages: pairCount = 2 runs three, ending in output, while
  // pairCount = 1 runs two and already ends in input. The callers pass input to their final
  // predictor and rely on this.
  if (inOutput) CopyValues(input, output, count);
}
}  // namespace

// Both arrays must hold count values, as output also serves as the work array between stages. The
// two delays of a pair are applied by separate ShiftStage calls.
void ExtraHighAntiPredict(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                          const int32_t* first, const int32_t* second) {
  SymmetricPairs(ShiftStage, input, output, count, pairCount, first, second);
}

// Same pair order as the older cascade, but AdaptiveDelayStage learns its weight as it runs
// instead of using a fixed eighth.
void ExtraHighAntiPredict3320(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second) {
  SymmetricPairs(AdaptiveDelayStage, input, output, count, pairCount, first, second);
}

// Here both delays of a pair go into one stage, so a pair costs one pass over the data, not two.
void ExtraHighAntiPredict3600(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second) {
  TwoDelayPairs(input, output, count, pairCount, first, second);
  AntiPredictorHigh3600().AntiPredict(input, output, count);
}

// Differs from the 3600 cascade just in the predictor that finishes the work.
void ExtraHighAntiPredict3700(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second) {
  TwoDelayPairs(input, output, count, pairCount, first, second);
  AntiPredictorHigh3700().AntiPredict(input, output, count);
}

}  // namespace ape
