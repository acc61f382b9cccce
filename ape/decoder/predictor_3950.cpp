#include "ape/decoder/predictor_3950.h"

#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/predictor_filters.h"
#include "ape/decoder/wrap_math.h"

namespace ape {
namespace {
constexpr int32_t kStartWeightsA[4] = {360, 317, -109, 98};

// Sign term of the adaptation: 0 for 0, -1 for positive, +1 for negative.
inline int32_t SignTerm(int32_t v) { return v == 0 ? 0 : (v > 0 ? -1 : 1); }
}  // namespace

Predictor3950::Predictor3950(int32_t* errorCode, int32_t compressionLevel, int32_t version)
    : version_(version) {
  *errorCode = ErrorCode::Success;
  const LevelFilters level = FiltersForLevel(compressionLevel, true);
  if (level.count < 0) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  // The extra-high level always uses the newer adaptation rule.
  const int32_t filterVersion = level.newRule ? 3990 : version;
  for (int32_t i = 0; i < level.count; ++i) {
    auto* filter = new (std::nothrow)
        NnFilter(errorCode, level.filters[i].order, level.filters[i].shift, filterVersion);
    if (filter == nullptr) *errorCode = ErrorCode::InsufficientMemory;
    filters_[i].Assign(filter);
    if (*errorCode != 0) return;
    filterCount_ = i + 1;
  }
}

int32_t Predictor3950::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  for (int32_t i = 0; i < 4; ++i) ma_[i] = kStartWeightsA[i];
  for (int32_t i = 0; i < 5; ++i) mb_[i] = 0;
  a_.Reset();
  b_.Reset();
  adaptA_.Reset();
  adaptB_.Reset();
  previousOutput_ = 0;
  previousOther_ = 0;
  lastStage2_ = 0;
  counter_ = 0;
  return 0;
}

int32_t Predictor3950::Decompress(int32_t value, int32_t other) {
  if (counter_ == PredictorHistory::kWindow) {
    a_.Roll();
    b_.Roll();
    adaptA_.Roll();
    adaptB_.Roll();
    counter_ = 0;
  }

  int32_t x = value;
  for (int32_t i = filterCount_ - 1; i >= 0; --i) x = filters_[i]->Decompress(x);

  // Own history: the previous stage-2 output and its first differences.
  a_[0] = lastStage2_;
  a_[-1] = WrapSub(a_[0], a_[-1]);
  // Other channel: smoothed input and its first differences.
  b_[0] = WrapSub(other, WrapMul(previousOther_, 31) >> 5);
  previousOther_ = other;
  b_[-1] = WrapSub(b_[0], b_[-1]);

  int32_t predA = 0;
  for (int32_t i = 0; i < 4; ++i) predA = WrapAdd(predA, WrapMul(a_[-i], ma_[i]));
  int32_t predB = 0;
  for (int32_t i = 0; i < 5; ++i) predB = WrapAdd(predB, WrapMul(b_[-i], mb_[i]));
  const int32_t y = WrapAdd(x, WrapAdd(predA, predB >> 1) >> 10);

  adaptA_[0] = SignTerm(a_[0]);
  adaptA_[-1] = SignTerm(a_[-1]);
  adaptB_[0] = SignTerm(b_[0]);
  adaptB_[-1] = SignTerm(b_[-1]);

  if (x > 0) {
    for (int32_t i = 0; i < 4; ++i) ma_[i] = WrapSub(ma_[i], adaptA_[-i]);
    for (int32_t i = 0; i < 5; ++i) mb_[i] = WrapSub(mb_[i], adaptB_[-i]);
  } else if (x < 0) {
    for (int32_t i = 0; i < 4; ++i) ma_[i] = WrapAdd(ma_[i], adaptA_[-i]);
    for (int32_t i = 0; i < 5; ++i) mb_[i] = WrapAdd(mb_[i], adaptB_[-i]);
  }

  const int32_t out = WrapAdd(y, WrapMul(previousOutput_, 31) >> 5);
  previousOutput_ = out;
  lastStage2_ = y;
  a_.Advance();
  b_.Advance();
  adaptA_.Advance();
  adaptB_.Advance();
  ++counter_;
  return out;
}

}  // namespace ape
