#include "ape/decoder/nn_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/common/cpu.h"
#include "ape/common/nn_kernels_16.h"
#include "ape/common/nn_tail.h"
#include "ape/common/wrap_math.h"
#include "ape/container/error_code.h"

namespace ape {

NnFilter::NnFilter(int32_t* errorCode, int32_t order, int32_t shift, int32_t version)
    : order_(order), shift_(shift), version_(version) {
  *errorCode = ErrorCode::Success;
  if (order <= 0 || order % 16 != 0 || shift < 1 || shift > 31) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  kernels_ = &SelectNnKernels(HasMmx());
  int16_t* weights = new (std::nothrow) int16_t[order];
  if (weights == nullptr || !input_.Create(order) || !adapt_.Create(order)) {
    delete[] weights;
    *errorCode = ErrorCode::InsufficientMemory;
    return;
  }
  weights_.Assign(weights, true);
  Reset();
}

void NnFilter::Reset() {
  std::memset(weights_.Get(), 0, sizeof(int16_t) * order_);
  input_.Reset();
  adapt_.Reset();
  runningAverage_ = 0;
}

namespace {
// The newer rule's sign term: +-32, +-16 or +-8 by the output's size against
// the running average, negative for a positive output; 0 for 0.
// Without branches: the size of an output against the average is as
// good as random, so a branch on it would be mispredicted half the time.
inline int16_t SignTerm(int32_t out, int32_t runningAverage) {
  const int32_t negative = out >> 31;
  const int32_t magnitude = WrapSub(out ^ negative, negative);
  const int32_t large = -static_cast<int32_t>(magnitude > WrapMul(runningAverage, 3));
  const int32_t medium = -static_cast<int32_t>(magnitude > WrapMul(runningAverage, 4) / 3);
  const int32_t small = static_cast<int32_t>(magnitude > 0) << 3;
  const int32_t size = (large & 32) | (~large & ((medium & 16) | (~medium & small)));
  // -size for out >= 0, +size below.
  const int32_t positive = ~negative;
  return static_cast<int16_t>((size ^ positive) - positive);
}

inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
}  // namespace

int16_t NnFilter::NewRuleSignTerm(int32_t out, int32_t runningAverage) {
  return SignTerm(out, runningAverage);
}

// The end of a step once its dot product is known: the output, then the
// output and its sign term stored at the current positions `input` and
// `adapt` of the two histories (also handed back in `stored` and `term`),
// and the older sign terms decayed.
template <bool kNewRule>
inline int32_t FinishStep(int32_t x, int32_t dot, int16_t* input, int16_t* adapt, int32_t shift,
                          int32_t& runningAverage, int16_t& stored, int16_t& term) {
  const int32_t out = WrapAdd(x, WrapAdd(dot, 1 << (shift - 1)) >> shift);
  stored = Saturate16(out);
  input[0] = stored;
  if constexpr (kNewRule) {
    const int32_t magnitude = out < 0 ? WrapNeg(out) : out;
    term = SignTerm(out, runningAverage);
    runningAverage = WrapAdd(runningAverage, WrapSub(magnitude, runningAverage) / 16);
    adapt[-1] = static_cast<int16_t>(adapt[-1] >> 1);
    adapt[-2] = static_cast<int16_t>(adapt[-2] >> 1);
  } else {
    term = static_cast<int16_t>(out == 0 ? 0 : (out > 0 ? -4 : 4));
    adapt[-4] = static_cast<int16_t>(adapt[-4] >> 1);
  }
  adapt[0] = term;
  adapt[-8] = static_cast<int16_t>(adapt[-8] >> 1);
  return out;
}

// One step: the prediction from the history and the weights, the weight
// update from the sign of x, then the output and its sign term stored.
template <bool kNewRule>
inline int32_t FilterStep(int32_t x, const NnKernels& kernels, int16_t* weights, int16_t* input,
                          int16_t* adapt, int32_t order, int32_t shift, int32_t& runningAverage) {
  const int32_t dot = kernels.dotProduct(input - order, weights, order);
  kernels.adaptWeights(weights, adapt - order, x, order);
  int16_t stored, term;
  return FinishStep<kNewRule>(x, dot, input, adapt, shift, runningAverage, stored, term);
}

// The SIMD forms run a filter in groups of up to kNnGroupSteps steps. A
// step's sign terms are final eight steps after they are stored, and its
// output reaches the next steps only through the last 16 taps, so for every
// step of a group the taps before the last 16 read values that no step of
// the group changes: one kernel pass does their dot products and weight
// updates for the whole group. The last 16 taps then go step by step, held
// in registers (NnTail16) where the build has SSE2.
static_assert(kNnGroupSteps <= 8, "a group's taps before the last 16 must not see the group's changes");

// A step's last 16 taps and its end, `dot` being the kernel pass's sum over
// the taps before them.
template <bool kNewRule>
inline int32_t TailStep(NnTail& tail, int32_t x, int32_t dot, int16_t* input, int16_t* adapt, int32_t shift,
                        int32_t& runningAverage) {
  dot = WrapAdd(dot, tail.Dot());
  tail.Adapt(x);
  int16_t stored, term;
  const int32_t out = FinishStep<kNewRule>(x, dot, input, adapt, shift, runningAverage, stored, term);
  tail.Push<kNewRule>(stored, term);
  return out;
}

// The kernel pass of a group of m steps at the current positions (nothing
// for a filter of 16 taps).
inline void GroupPass(const NnKernels& kernels, int16_t* weights, const int16_t* input, const int16_t* adapt,
                      const int32_t* values, int32_t m, int32_t order, int32_t* dots) {
  if (order > 16) {
    kernels.filterGroup(weights, input - order, adapt - order, values, m, order - 16, dots);
  } else {
    for (int32_t s = 0; s < m; ++s) dots[s] = 0;
  }
}

int32_t NnFilter::Decompress(int32_t x) {
  int32_t out;
  if (version_ >= 3980) {
    out = FilterStep<true>(x, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(), order_, shift_,
                           runningAverage_);
  } else {
    out = FilterStep<false>(x, *kernels_, weights_.Get(), input_.Current(), adapt_.Current(), order_, shift_,
                            runningAverage_);
  }
  input_.Advance();
  adapt_.Advance();
  return out;
}

// The scalar form: a step at a time, the state held in locals between the
// rolls of the histories (both roll together: they have the same size and
// position).
template <bool kNewRule>
void NnFilter::Run(int32_t* values, int32_t count) {
  const NnKernels kernels = *kernels_;
  int16_t* const weights = weights_.Get();
  const int32_t order = order_;
  const int32_t shift = shift_;
  int32_t average = runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, input_.StepsToRoll());
    int16_t* input = input_.Current();
    int16_t* adapt = adapt_.Current();
    for (int32_t i = 0; i < n; ++i) {
      values[done + i] =
          FilterStep<kNewRule>(values[done + i], kernels, weights, input + i, adapt + i, order, shift, average);
    }
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
  runningAverage_ = average;
}

template <bool kNewRule>
void NnFilter::RunGrouped(int32_t* values, int32_t count) {
  const NnKernels kernels = *kernels_;
  int16_t* const weights = weights_.Get();
  int16_t* const tailWeights = weights + order_ - 16;
  const int32_t order = order_;
  const int32_t shift = shift_;
  int32_t average = runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, input_.StepsToRoll());
    int16_t* input = input_.Current();
    int16_t* adapt = adapt_.Current();
    NnTail tail = MakeNnTail(kernels, tailWeights, input, adapt);
    for (int32_t i = 0; i < n; i += kNnGroupSteps) {
      const int32_t m = std::min(kNnGroupSteps, n - i);
      int32_t* const x = values + done + i;
      int32_t dots[kNnGroupSteps];
      GroupPass(kernels, weights, input + i, adapt + i, x, m, order, dots);
      for (int32_t s = 0; s < m; ++s) {
        x[s] = TailStep<kNewRule>(tail, x[s], dots[s], input + i + s, adapt + i + s, shift, average);
      }
    }
    tail.Save(tailWeights);
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
  runningAverage_ = average;
}

// Two filters of the same shape, their groups in turn and their steps
// interleaved: each is a chain of its own (weights, history), so the
// processor overlaps them.
template <bool kNewRule>
void NnFilter::RunGroupedPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count) {
  const NnKernels kernels = *a.kernels_;
  const int32_t order = a.order_;
  int16_t* const weightsA = a.weights_.Get();
  int16_t* const weightsB = b.weights_.Get();
  int16_t* const tailWeightsA = weightsA + order - 16;
  int16_t* const tailWeightsB = weightsB + order - 16;
  const int32_t shift = a.shift_;
  int32_t averageA = a.runningAverage_;
  int32_t averageB = b.runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, a.input_.StepsToRoll());
    int16_t* inputA = a.input_.Current();
    int16_t* adaptA = a.adapt_.Current();
    int16_t* inputB = b.input_.Current();
    int16_t* adaptB = b.adapt_.Current();
    NnTail tailA = MakeNnTail(kernels, tailWeightsA, inputA, adaptA);
    NnTail tailB = MakeNnTail(kernels, tailWeightsB, inputB, adaptB);
    for (int32_t i = 0; i < n; i += kNnGroupSteps) {
      const int32_t m = std::min(kNnGroupSteps, n - i);
      int32_t* const xa = va + done + i;
      int32_t* const xb = vb + done + i;
      int32_t dotsA[kNnGroupSteps];
      int32_t dotsB[kNnGroupSteps];
      GroupPass(kernels, weightsA, inputA + i, adaptA + i, xa, m, order, dotsA);
      GroupPass(kernels, weightsB, inputB + i, adaptB + i, xb, m, order, dotsB);
      for (int32_t s = 0; s < m; ++s) {
        xa[s] = TailStep<kNewRule>(tailA, xa[s], dotsA[s], inputA + i + s, adaptA + i + s, shift, averageA);
        xb[s] = TailStep<kNewRule>(tailB, xb[s], dotsB[s], inputB + i + s, adaptB + i + s, shift, averageB);
      }
    }
    tailA.Save(tailWeightsA);
    tailB.Save(tailWeightsB);
    a.input_.Skip(n);
    a.adapt_.Skip(n);
    b.input_.Skip(n);
    b.adapt_.Skip(n);
    done += n;
  }
  a.runningAverage_ = averageA;
  b.runningAverage_ = averageB;
}

void NnFilter::DecompressRunPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count) {
  // Filters of the same shape, reset together and stepped in lockstep, roll
  // together; anything else goes one filter after the other, and so do the
  // longest filters, whose two working sets together no longer fit the
  // first-level cache (measured: level 5000 decodes slower when paired),
  // and filters of the scalar form.
  constexpr int32_t kLongestPaired = 256;
  if (a.order_ > kLongestPaired || a.order_ != b.order_ || a.shift_ != b.shift_ ||
      (a.version_ >= 3980) != (b.version_ >= 3980) || a.kernels_ != b.kernels_ ||
      a.kernels_ == &ScalarNnKernels() || a.input_.StepsToRoll() != b.input_.StepsToRoll()) {
    a.DecompressRun(va, count);
    b.DecompressRun(vb, count);
    return;
  }
  a.version_ >= 3980 ? RunGroupedPair<true>(a, va, b, vb, count) : RunGroupedPair<false>(a, va, b, vb, count);
}

void NnFilter::DecompressRun(int32_t* values, int32_t count) {
  // The grouped steps stand in for the SIMD forms only: a filter built for
  // the scalar form keeps calling it a step at a time.
  if (kernels_ != &ScalarNnKernels()) {
    version_ >= 3980 ? RunGrouped<true>(values, count) : RunGrouped<false>(values, count);
  } else {
    version_ >= 3980 ? Run<true>(values, count) : Run<false>(values, count);
  }
}

}  // namespace ape
