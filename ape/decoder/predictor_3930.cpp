#include "ape/decoder/predictor_3930.h"

#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/predictor_filters.h"
#include "ape/decoder/wrap_math.h"

namespace ape {
namespace {
constexpr int32_t kStartWeights[4] = {360, 317, -109, 98};
}

Predictor3930::Predictor3930(int32_t* errorCode, int32_t compressionLevel, int32_t version) {
  *errorCode = ErrorCode::Success;
  const LevelFilters level = FiltersForLevel(compressionLevel, false);
  if (level.count < 0) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  for (int32_t i = 0; i < level.count; ++i) {
    auto* filter = new (std::nothrow)
        NnFilter(errorCode, level.filters[i].order, level.filters[i].shift, version);
    if (filter == nullptr) *errorCode = ErrorCode::InsufficientMemory;
    filters_[i].Assign(filter);
    if (*errorCode != 0) return;
    filterCount_ = i + 1;
  }
}

int32_t Predictor3930::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  history_.Reset();
  for (int32_t i = 0; i < 4; ++i) m_[i] = kStartWeights[i];
  previousOutput_ = 0;
  counter_ = 0;
  return 0;
}

int32_t Predictor3930::Decompress(int32_t value, int32_t) {
  if (counter_ == PredictorHistory::kWindow) {
    history_.Roll();
    counter_ = 0;
  }

  int32_t x = value;
  for (int32_t i = filterCount_ - 1; i >= 0; --i) x = filters_[i]->Decompress(x);

  PredictorHistory& h = history_;
  const int32_t p[4] = {h[-1], WrapSub(h[-1], h[-2]), WrapSub(h[-2], h[-3]), WrapSub(h[-3], h[-4])};
  int32_t prediction = 0;
  for (int32_t i = 0; i < 4; ++i) prediction = WrapAdd(prediction, WrapMul(p[i], m_[i]));
  h[0] = WrapAdd(x, prediction >> 9);

  if (x > 0) {
    for (int32_t i = 0; i < 4; ++i) m_[i] = WrapAdd(m_[i], p[i] >= 0 ? 1 : -1);
  } else if (x < 0) {
    for (int32_t i = 0; i < 4; ++i) m_[i] = WrapSub(m_[i], p[i] >= 0 ? 1 : -1);
  }

  const int32_t out = WrapAdd(h[0], WrapMul(previousOutput_, 31) >> 5);
  previousOutput_ = out;
  h.Advance();
  ++counter_;
  return out;
}

}  // namespace ape
