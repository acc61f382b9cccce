#include "ape/encoder/nn_filter_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/common/cpu.h"
#include "ape/common/nn_tail.h"
#include "ape/common/wrap_math.h"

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

// The end of a compress step once the prediction's dot product is known:
// the input the decoder must be fed, then the output stored in the history
// with its sign term, exactly as the decoder stores it, and the older terms
// decayed. The weights adapt from the input's sign before the stores; the
// stored values are also handed back in `stored` and `term`.
template <bool kNewRule>
inline int32_t FinishCompress(int32_t output, int32_t dot, int16_t* history, int16_t* adapt, int32_t shift,
                              int32_t& runningAverage, int16_t& stored, int16_t& term) {
  const int32_t input = WrapSub(output, WrapAdd(dot, 1 << (shift - 1)) >> shift);
  stored = Saturate16(output);
  history[0] = stored;
  // Sign terms oppose the output's sign; the newer rule scales them with
  // the output's size against the running average of recent magnitudes.
  const int32_t direction = output >= 0 ? -1 : 1;
  if constexpr (kNewRule) {
    // Without branches: the size class of an output is as good as random.
    const int32_t negative = output >> 31;
    const int32_t magnitude = WrapSub(output ^ negative, negative);
    const int32_t large = -static_cast<int32_t>(magnitude > WrapMul(runningAverage, 3));
    const int32_t medium = -static_cast<int32_t>(magnitude > WrapMul(runningAverage, 4) / 3);
    const int32_t small = static_cast<int32_t>(magnitude > 0) << 3;
    term = static_cast<int16_t>(direction * ((large & 32) | (~large & ((medium & 16) | (~medium & small)))));
    runningAverage = WrapAdd(runningAverage, WrapSub(magnitude, runningAverage) / 16);
    adapt[-1] = static_cast<int16_t>(adapt[-1] >> 1);
    adapt[-2] = static_cast<int16_t>(adapt[-2] >> 1);
  } else {
    term = static_cast<int16_t>(output == 0 ? 0 : direction * 4);
    adapt[-4] = static_cast<int16_t>(adapt[-4] >> 1);
  }
  adapt[0] = term;
  adapt[-8] = static_cast<int16_t>(adapt[-8] >> 1);
  return input;
}

// One step of the compress direction through the selected kernel form: the
// decoder's prediction from the same history and weights gives the input
// it must be fed, and the weights adapt from that input's sign.
template <bool kNewRule>
inline int32_t CompressStep(int32_t output, const NnKernels& kernels, int16_t* weights, int16_t* history,
                            int16_t* adapt, int32_t order, int32_t shift, int32_t& runningAverage) {
  const int32_t dot = kernels.dotProduct(history - order, weights, order);
  const int32_t input = WrapSub(output, WrapAdd(dot, 1 << (shift - 1)) >> shift);
  kernels.adaptWeights(weights, adapt - order, input, order);
  int16_t stored, term;
  FinishCompress<kNewRule>(output, dot, history, adapt, shift, runningAverage, stored, term);
  return input;
}

// The SIMD forms: the last 16 taps go step by step in registers (NnTail),
// and the taps before them in one pass per step that first applies the
// previous step's weight update, then does this step's dot product. The
// update can wait for the next pass because a step's sign terms change
// only at the last eight positions, which lie among the last 16 taps;
// it must be applied before the histories roll, when a window one step
// back is no longer kept.
struct LaggedFilter {
  int16_t* weights;
  int16_t* tailWeights;
  int16_t* history;
  int16_t* adapt;
  NnTail tail;
  int32_t pending;  // the previous step's input, its update not applied yet
  int32_t average;

  LaggedFilter(const NnKernels& kernels, int16_t* w, int32_t order, int16_t* h, int16_t* a, int32_t runningAverage)
      : weights(w), tailWeights(w + order - 16), history(h), adapt(a),
        tail(MakeNnTail(kernels, w + order - 16, h, a)), pending(0), average(runningAverage) {}

  template <bool kNewRule>
  int32_t Step(int32_t output, int32_t i, const NnKernels& kernels, int32_t order, int32_t shift) {
    int16_t* const h = history + i;
    int16_t* const a = adapt + i;
    const int32_t head = order - 16;
    int32_t dot = 0;
    if (head > 0) {
      dot = i == 0 ? kernels.dotProduct(h - order, weights, head)
                   : kernels.adaptDot(weights, a - 1 - order, pending, h - order, head);
    }
    dot = WrapAdd(dot, tail.Dot());
    const int32_t input = WrapSub(output, WrapAdd(dot, 1 << (shift - 1)) >> shift);
    tail.Adapt(input);
    int16_t stored, term;
    FinishCompress<kNewRule>(output, dot, h, a, shift, average, stored, term);
    tail.template Push<kNewRule>(stored, term);
    pending = input;
    return input;
  }

  // After n >= 1 steps: the last update applied, the tail's weights saved.
  void Finish(int32_t n, const NnKernels& kernels, int32_t order) {
    if (order > 16) kernels.adaptWeights(weights, adapt + n - 1 - order, pending, order - 16);
    tail.Save(tailWeights);
  }
};
}  // namespace

int32_t NnFilterEncoder::Compress(int32_t output) {
  int32_t input;
  if (newRule_) {
    input = CompressStep<true>(output, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(), order_,
                               shift_, runningAverage_);
  } else {
    input = CompressStep<false>(output, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(), order_,
                                shift_, runningAverage_);
  }
  input_.Advance();
  adapt_.Advance();
  return input;
}

// The scalar form: a step at a time, the state held in locals between the
// rolls of the histories.
template <bool kNewRule>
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
      values[done + i] =
          CompressStep<kNewRule>(values[done + i], kernels, weights, history + i, adapt + i, order, shift, average);
    }
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
  runningAverage_ = average;
}

template <bool kNewRule>
void NnFilterEncoder::RunLagged(int32_t* values, int32_t count) {
  const NnKernels kernels = *kernels_;
  const int32_t order = order_;
  const int32_t shift = shift_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, input_.StepsToRoll());
    LaggedFilter f(kernels, weights_.Get(), order, input_.Current(), adapt_.Current(), runningAverage_);
    for (int32_t i = 0; i < n; ++i) values[done + i] = f.Step<kNewRule>(values[done + i], i, kernels, order, shift);
    f.Finish(n, kernels, order);
    runningAverage_ = f.average;
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
}

// Two filters of the same shape stepped in turn: each is a chain of its
// own, so the processor overlaps them.
template <bool kNewRule>
void NnFilterEncoder::RunLaggedPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb,
                                    int32_t count) {
  const NnKernels kernels = *a.kernels_;
  const int32_t order = a.order_;
  const int32_t shift = a.shift_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, a.input_.StepsToRoll());
    LaggedFilter fa(kernels, a.weights_.Get(), order, a.input_.Current(), a.adapt_.Current(), a.runningAverage_);
    LaggedFilter fb(kernels, b.weights_.Get(), order, b.input_.Current(), b.adapt_.Current(), b.runningAverage_);
    for (int32_t i = 0; i < n; ++i) {
      va[done + i] = fa.Step<kNewRule>(va[done + i], i, kernels, order, shift);
      vb[done + i] = fb.Step<kNewRule>(vb[done + i], i, kernels, order, shift);
    }
    fa.Finish(n, kernels, order);
    fb.Finish(n, kernels, order);
    a.runningAverage_ = fa.average;
    b.runningAverage_ = fb.average;
    a.input_.Skip(n);
    a.adapt_.Skip(n);
    b.input_.Skip(n);
    b.adapt_.Skip(n);
    done += n;
  }
}

void NnFilterEncoder::CompressRunPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb,
                                      int32_t count) {
  // As in the decoder: the longest filters go one after the other, their
  // two working sets together do not fit the first-level cache; so do
  // filters of the scalar form.
  constexpr int32_t kLongestPaired = 256;
  if (a.order_ > kLongestPaired || a.order_ != b.order_ || a.shift_ != b.shift_ || a.newRule_ != b.newRule_ ||
      a.kernels_ != b.kernels_ || a.kernels_ == &ScalarNnKernels() ||
      a.input_.StepsToRoll() != b.input_.StepsToRoll()) {
    a.CompressRun(va, count);
    b.CompressRun(vb, count);
    return;
  }
  a.newRule_ ? RunLaggedPair<true>(a, va, b, vb, count) : RunLaggedPair<false>(a, va, b, vb, count);
}

void NnFilterEncoder::CompressRun(int32_t* values, int32_t count) {
  if (kernels_ != &ScalarNnKernels()) {
    newRule_ ? RunLagged<true>(values, count) : RunLagged<false>(values, count);
  } else {
    newRule_ ? Run<true>(values, count) : Run<false>(values, count);
  }
}

}  // namespace ape
