#include "ape/encoder/nn_filter_encoder.h"

#include <cstring>
#include <new>

#include "ape/decoder/cpu.h"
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

inline int32_t NnFilterEncoder::Step(int32_t output, const NnKernels& kernels) {
  const int32_t dot = kernels.dotProduct(input_.Current() - order_, weights_.Get(), order_);
  const int32_t prediction = WrapAdd(dot, 1 << (shift_ - 1)) >> shift_;
  const int32_t input = WrapSub(output, prediction);
  // The decoder adapts from the sign of the value it was fed.
  kernels.adaptWeights(weights_.Get(), adapt_.Current() - order_, input, order_);
  StoreOutput(output);
  return input;
}

int32_t NnFilterEncoder::Compress(int32_t output) { return Step(output, *kernels_); }

void NnFilterEncoder::CompressRun(int32_t* values, int32_t count) {
  const NnKernels kernels = *kernels_;
  for (int32_t i = 0; i < count; ++i) values[i] = Step(values[i], kernels);
}

inline void NnFilterEncoder::StoreOutput(int32_t output) {
  input_[0] = static_cast<int16_t>(output > 32767 ? 32767 : (output < -32768 ? -32768 : output));

  // Sign terms oppose the output's sign; the newer rule scales them with
  // the output's size against the running average of recent magnitudes.
  const int16_t direction = output >= 0 ? -1 : 1;
  if (newRule_) {
    const int32_t magnitude = output < 0 ? WrapNeg(output) : output;
    int16_t term = 0;
    if (magnitude > WrapMul(runningAverage_, 3)) {
      term = 32;
    } else if (magnitude > WrapMul(runningAverage_, 4) / 3) {
      term = 16;
    } else if (magnitude > 0) {
      term = 8;
    }
    adapt_[0] = static_cast<int16_t>(direction * term);
    runningAverage_ = WrapAdd(runningAverage_, WrapSub(magnitude, runningAverage_) / 16);
    adapt_[-1] = static_cast<int16_t>(adapt_[-1] >> 1);
    adapt_[-2] = static_cast<int16_t>(adapt_[-2] >> 1);
  } else {
    adapt_[0] = static_cast<int16_t>(output == 0 ? 0 : direction * 4);
    adapt_[-4] = static_cast<int16_t>(adapt_[-4] >> 1);
  }
  adapt_[-8] = static_cast<int16_t>(adapt_[-8] >> 1);

  input_.Advance();
  adapt_.Advance();
}

}  // namespace ape
