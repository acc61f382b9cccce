#include "ape/decoder/nn_filter.h"

#include <cstring>
#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/cpu.h"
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

int16_t NnFilter::NewRuleSignTerm(int32_t out, int32_t runningAverage) {
  const int32_t magnitude = out < 0 ? WrapNeg(out) : out;
  const int32_t sign = out >= 0 ? -1 : 1;
  if (magnitude > WrapMul(runningAverage, 3)) return static_cast<int16_t>(sign * 32);
  if (magnitude > WrapMul(runningAverage, 4) / 3) return static_cast<int16_t>(sign * 16);
  if (magnitude > 0) return static_cast<int16_t>(sign * 8);
  return 0;
}

int32_t NnFilter::Decompress(int32_t x) {
  const int32_t dot = kernels_->dotProduct(input_.Current() - order_, weights_.Get(), order_);
  kernels_->adaptWeights(weights_.Get(), adapt_.Current() - order_, x, order_);
  const int32_t out = WrapAdd(x, WrapAdd(dot, 1 << (shift_ - 1)) >> shift_);

  if (out > 32767) {
    input_[0] = 32767;
  } else if (out < -32768) {
    input_[0] = -32768;
  } else {
    input_[0] = static_cast<int16_t>(out);
  }

  if (version_ >= 3980) {
    const int32_t magnitude = out < 0 ? WrapNeg(out) : out;
    adapt_[0] = NewRuleSignTerm(out, runningAverage_);
    runningAverage_ = WrapAdd(runningAverage_, WrapSub(magnitude, runningAverage_) / 16);
    adapt_[-1] = static_cast<int16_t>(adapt_[-1] >> 1);
    adapt_[-2] = static_cast<int16_t>(adapt_[-2] >> 1);
  } else {
    adapt_[0] = out == 0 ? 0 : (out > 0 ? -4 : 4);
    adapt_[-4] = static_cast<int16_t>(adapt_[-4] >> 1);
  }
  adapt_[-8] = static_cast<int16_t>(adapt_[-8] >> 1);

  input_.Advance();
  adapt_.Advance();
  return out;
}

}  // namespace ape
