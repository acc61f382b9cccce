#include "ape/decoder/nn_filter.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/cpu.h"
#include "ape/decoder/nn_kernels_16.h"
#include "ape/decoder/wrap_math.h"

namespace ape {

bool RollBuffer::Create(int32_t order) {
  order_ = order;
  int16_t* data = new (std::nothrow) int16_t[kWindow + order];
  if (data == nullptr) return false;
  std::memset(data, 0, sizeof(int16_t) * (kWindow + order));
  data_.Assign(data, true);
  end_ = data + kWindow + order;
  Reset();
  return true;
}

void RollBuffer::Reset() {
  std::memset(data_.Get(), 0, sizeof(int16_t) * (order_ + 1));
  current_ = data_.Get() + order_;
}

void RollBuffer::Roll() {
  std::memmove(data_.Get(), end_ - order_, sizeof(int16_t) * order_);
  current_ = data_.Get() + order_;
}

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
inline int16_t SignTerm(int32_t out, int32_t runningAverage) {
  const int32_t magnitude = out < 0 ? WrapNeg(out) : out;
  const int32_t size = magnitude > WrapMul(runningAverage, 3)       ? 32
                       : magnitude > WrapMul(runningAverage, 4) / 3 ? 16
                       : magnitude > 0                              ? 8
                                                                    : 0;
  return static_cast<int16_t>(out >= 0 ? -size : size);
}

inline int16_t Saturate16(int32_t v) {
  return static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}
}  // namespace

int16_t NnFilter::NewRuleSignTerm(int32_t out, int32_t runningAverage) {
  return SignTerm(out, runningAverage);
}

// One step: the prediction from the history and the weights, the weight
// update from the sign of x, then the output and its sign term stored.
// `input` and `adapt` point at the current positions of the two histories.
// kOrder16: the order is 16 and the inline kernels are used.
template <bool kNewRule, bool kOrder16 = false>
inline int32_t FilterStep(int32_t x, const NnKernels& kernels, int16_t* weights, int16_t* input,
                          int16_t* adapt, int32_t order, int32_t shift, int32_t& runningAverage) {
  int32_t dot;
#if defined(APE_NN_KERNELS_16)
  if constexpr (kOrder16) {
    dot = DotProduct16(input - 16, weights);
    AdaptWeights16(weights, adapt - 16, x);
  } else
#endif
  {
    dot = kernels.dotProduct(input - order, weights, order);
    kernels.adaptWeights(weights, adapt - order, x, order);
  }
  const int32_t out = WrapAdd(x, WrapAdd(dot, 1 << (shift - 1)) >> shift);
  input[0] = Saturate16(out);
  if constexpr (kNewRule) {
    const int32_t magnitude = out < 0 ? WrapNeg(out) : out;
    adapt[0] = SignTerm(out, runningAverage);
    runningAverage = WrapAdd(runningAverage, WrapSub(magnitude, runningAverage) / 16);
    adapt[-1] = static_cast<int16_t>(adapt[-1] >> 1);
    adapt[-2] = static_cast<int16_t>(adapt[-2] >> 1);
  } else {
    adapt[0] = static_cast<int16_t>(out == 0 ? 0 : (out > 0 ? -4 : 4));
    adapt[-4] = static_cast<int16_t>(adapt[-4] >> 1);
  }
  adapt[-8] = static_cast<int16_t>(adapt[-8] >> 1);
  return out;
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

// The state is held in locals between the rolls of the histories (both
// roll together: they have the same size and position).
template <bool kNewRule, bool kOrder16>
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
      values[done + i] = FilterStep<kNewRule, kOrder16>(values[done + i], kernels, weights, input + i,
                                                        adapt + i, order, shift, average);
    }
    input_.Skip(n);
    adapt_.Skip(n);
    done += n;
  }
  runningAverage_ = average;
}

// Two filters stepped in turn: each is a chain of its own (weights, history),
// so the processor overlaps them.
constexpr int32_t kLongestPaired = 256;
template <bool kNewRule, bool kOrder16>
void NnFilter::RunPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count) {
  const NnKernels kernels = *a.kernels_;
  int16_t* const weightsA = a.weights_.Get();
  int16_t* const weightsB = b.weights_.Get();
  const int32_t order = a.order_;
  const int32_t shift = a.shift_;
  int32_t averageA = a.runningAverage_;
  int32_t averageB = b.runningAverage_;
  for (int32_t done = 0; done < count;) {
    const int32_t n = std::min(count - done, a.input_.StepsToRoll());
    int16_t* inputA = a.input_.Current();
    int16_t* adaptA = a.adapt_.Current();
    int16_t* inputB = b.input_.Current();
    int16_t* adaptB = b.adapt_.Current();
    for (int32_t i = 0; i < n; ++i) {
      va[done + i] = FilterStep<kNewRule, kOrder16>(va[done + i], kernels, weightsA, inputA + i, adaptA + i,
                                                    order, shift, averageA);
      vb[done + i] = FilterStep<kNewRule, kOrder16>(vb[done + i], kernels, weightsB, inputB + i, adaptB + i,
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

void NnFilter::DecompressRunPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count) {
  // Filters of the same shape, reset together and stepped in lockstep, roll
  // together; anything else goes one filter after the other, and so do the
  // longest filters, whose two working sets together no longer fit the
  // first-level cache (measured: level 5000 decodes slower when paired).
  if (a.order_ > kLongestPaired || a.order_ != b.order_ || a.shift_ != b.shift_ || (a.version_ >= 3980) != (b.version_ >= 3980) ||
      a.kernels_ != b.kernels_ || a.input_.StepsToRoll() != b.input_.StepsToRoll()) {
    a.DecompressRun(va, count);
    b.DecompressRun(vb, count);
    return;
  }
  const bool inline16 = a.order_ == 16 && a.kernels_ != &ScalarNnKernels();
  if (a.version_ >= 3980) {
    inline16 ? RunPair<true, true>(a, va, b, vb, count) : RunPair<true, false>(a, va, b, vb, count);
  } else {
    inline16 ? RunPair<false, true>(a, va, b, vb, count) : RunPair<false, false>(a, va, b, vb, count);
  }
}

void NnFilter::DecompressRun(int32_t* values, int32_t count) {
  // The inline 16-tap kernels stand in for the SIMD forms only: a filter
  // built for the scalar form keeps calling it.
  const bool inline16 = order_ == 16 && kernels_ != &ScalarNnKernels();
  if (version_ >= 3980) {
    inline16 ? Run<true, true>(values, count) : Run<true, false>(values, count);
  } else {
    inline16 ? Run<false, true>(values, count) : Run<false, false>(values, count);
  }
}

}  // namespace ape
