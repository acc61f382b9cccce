#include "ape/encoder/nn_filter_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/decoder/cpu.h"
#include "ape/decoder/nn_kernels_16.h"
#include "ape/decoder/wrap_math.h"

namespace ape {

NnFilterEncoder::NnFilterEncoder(bool* ok, int32_t order, int32_t shift, int32_t version)
    : order_(order), shift_(shift), newRule_(version >= 3980) {
  *ok = false;
  if (order <= 0 || order % 16 != 0 || shift < 1 || shift > 31) return;
  kernels_ = &SelectNnKernels(HasMmx());
  int16_t* weights = new (std::nothrow) int16_t[order];
  if (weights == nullptr) return;
  weights_.Assign(weights, true);
  if (!input_.Create(order) || !adapt_.Create(order)) return;
  Reset();
  *ok = true;
}

void NnFilterEncoder::Reset() {
  std::memset(weights_.Get(), 0, sizeof(int16_t) * order_);
  input_.Reset();
  adapt_.Reset();
  runningAverage_ = 0;
}

namespace {
inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

// One step of the compress direction: the decoder's prediction from the
// same history and weights gives the input it must be fed; the weights
// adapt from that input's sign and the output goes into the history with
// its sign term, exactly as the decoder stores it. kOrder16: the order is
// 16 and the inline kernels are used.
template <bool kNewRule, bool kOrder16>
inline int32_t CompressStep(int32_t output, const NnKernels& kernels, int16_t* weights, int16_t* history,
                            int16_t* adapt, int32_t order, int32_t shift, int32_t& runningAverage) {
  int32_t dot;
#if defined(APE_NN_KERNELS_16)
  if constexpr (kOrder16) {
    dot = DotProduct16(history - 16, weights);
  } else
#endif
  {
    dot = kernels.dotProduct(history - order, weights, order);
  }
  const int32_t input = WrapSub(output, WrapAdd(dot, 1 << (shift - 1)) >> shift);
#if defined(APE_NN_KERNELS_16)
  if constexpr (kOrder16) {
    AdaptWeights16(weights, adapt - 16, input);
  } else
#endif
  {
    kernels.adaptWeights(weights, adapt - order, input, order);
  }

  history[0] = Saturate16(output);
  // Sign terms oppose the output's sign; the newer rule scales them with
  // the output's size against the running average of recent magnitudes.
  const int32_t direction = output >= 0 ? -1 : 1;
  if constexpr (kNewRule) {
    const int32_t magnitude = output < 0 ? WrapNeg(output) : output;
    const int32_t term = magnitude > WrapMul(runningAverage, 3)       ? 32
                         : magnitude > WrapMul(runningAverage, 4) / 3 ? 16
                         : magnitude > 0                              ? 8
                                                                      : 0;
    adapt[0] = static_cast<int16_t>(direction * term);
    runningAverage = WrapAdd(runningAverage, WrapSub(magnitude, runningAverage) / 16);
    adapt[-1] = static_cast<int16_t>(adapt[-1] >> 1);
    adapt[-2] = static_cast<int16_t>(adapt[-2] >> 1);
  } else {
    adapt[0] = static_cast<int16_t>(output == 0 ? 0 : direction * 4);
    adapt[-4] = static_cast<int16_t>(adapt[-4] >> 1);
  }
  adapt[-8] = static_cast<int16_t>(adapt[-8] >> 1);
  return input;
}
}  // namespace

int32_t NnFilterEncoder::Compress(int32_t output) {
  int32_t input;
  if (newRule_) {
    input = CompressStep<true, false>(output, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(),
                                      order_, shift_, runningAverage_);
  } else {
    input = CompressStep<false, false>(output, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(),
                                       order_, shift_, runningAverage_);
  }
  input_.Advance();
  adapt_.Advance();
  return input;
}

// The state is held in locals between the rolls of the histories.
template <bool kNewRule, bool kOrder16>
void NnFilterEncoder::Run(int32_t* values, int32_t count) {
  const NnKernels kernels = *kernels_;
  int16_t* const weights = weights_.Get();
  const int32_t order = order_;
  const int32_t shift = shift_;
  int32_t average = runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, input_.StepsToRoll());
    int16_t* history = input_.Current();
    int16_t* adapt = adapt_.Current();
    for (int32_t i = 0; i < n; ++i) {
      values[done + i] = CompressStep<kNewRule, kOrder16>(values[done + i], kernels, weights, history + i,
                                                          adapt + i, order, shift, average);
    }
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
  runningAverage_ = average;
}

template <bool kNewRule, bool kOrder16>
void NnFilterEncoder::RunPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb, int32_t count) {
  const NnKernels kernels = *a.kernels_;
  int16_t* const weightsA = a.weights_.Get();
  int16_t* const weightsB = b.weights_.Get();
  const int32_t order = a.order_;
  const int32_t shift = a.shift_;
  int32_t averageA = a.runningAverage_;
  int32_t averageB = b.runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, a.input_.StepsToRoll());
    int16_t* historyA = a.input_.Current();
    int16_t* adaptA = a.adapt_.Current();
    int16_t* historyB = b.input_.Current();
    int16_t* adaptB = b.adapt_.Current();
    for (int32_t i = 0; i < n; ++i) {
      va[done + i] = CompressStep<kNewRule, kOrder16>(va[done + i], kernels, weightsA, historyA + i, adaptA + i,
                                                      order, shift, averageA);
      vb[done + i] = CompressStep<kNewRule, kOrder16>(vb[done + i], kernels, weightsB, historyB + i, adaptB + i,
                                                      order, shift, averageB);
    }
    a.input_.Skip(n);
    a.adapt_.Skip(n);
    b.input_.Skip(n);
    b.adapt_.Skip(n);
    done += n;
  }
  a.runningAverage_ = averageA;
  b.runningAverage_ = averageB;
}

void NnFilterEncoder::CompressRunPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb,
                                      int32_t count) {
  // As in the decoder: the longest filters go one after the other, their
  // two working sets together do not fit the first-level cache.
  constexpr int32_t kLongestPaired = 256;
  if (a.order_ > kLongestPaired || a.order_ != b.order_ || a.shift_ != b.shift_ || a.newRule_ != b.newRule_ ||
      a.kernels_ != b.kernels_ || a.input_.StepsToRoll() != b.input_.StepsToRoll()) {
    a.CompressRun(va, count);
    b.CompressRun(vb, count);
    return;
  }
  const bool inline16 = a.order_ == 16 && a.kernels_ != &ScalarNnKernels();
  if (a.newRule_) {
    inline16 ? RunPair<true, true>(a, va, b, vb, count) : RunPair<true, false>(a, va, b, vb, count);
  } else {
    inline16 ? RunPair<false, true>(a, va, b, vb, count) : RunPair<false, false>(a, va, b, vb, count);
  }
}

void NnFilterEncoder::CompressRun(int32_t* values, int32_t count) {
  const bool inline16 = order_ == 16 && kernels_ != &ScalarNnKernels();
  if (newRule_) {
    inline16 ? Run<true, true>(values, count) : Run<true, false>(values, count);
  } else {
    inline16 ? Run<false, true>(values, count) : Run<false, false>(values, count);
  }
}

}  // namespace ape
