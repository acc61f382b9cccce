#include "ape/decoder/predictor_3950.h"

#include <new>

#include "ape/container/error_code.h"
#include "ape/decoder/predictor_filters.h"
#include "ape/decoder/wrap_math.h"

namespace ape {
namespace {
constexpr int32_t kStartWeightsA[4] = {360, 317, -109, 98};

// Sign term of the adaptation: 0 for 0, -1 for positive, +1 for negative.
inline int32_t SignTerm(int32_t v) { return (v < 0) - (v > 0); }
inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// One value of the adaptive stage: x is the filtered residual, other the
// other-channel input. Weights move by the sign terms of the window the
// prediction used, against the sign of x, without branches.
inline int32_t StageStep(Predictor3950::Stage& s, int32_t x, int32_t other) {
  const int32_t b0 = WrapSub(other, WrapMul(s.previousOther, 31) >> 5);
  s.previousOther = other;
  s.b[4] = s.b[3];
  s.b[3] = s.b[2];
  s.b[2] = s.b[1];
  s.b[1] = WrapSub(b0, s.b[0]);
  s.b[0] = b0;

  int32_t predA = 0;
  for (int32_t i = 0; i < 4; ++i) predA = WrapAdd(predA, WrapMul(s.a[i], s.ma[i]));
  int32_t predB = 0;
  for (int32_t i = 0; i < 5; ++i) predB = WrapAdd(predB, WrapMul(s.b[i], s.mb[i]));
  const int32_t y = WrapAdd(x, WrapAdd(predA, predB >> 1) >> 10);

  const int32_t direction = Sign(x);
  for (int32_t i = 0; i < 4; ++i) s.ma[i] = WrapSub(s.ma[i], direction * SignTerm(s.a[i]));
  for (int32_t i = 0; i < 5; ++i) s.mb[i] = WrapSub(s.mb[i], direction * SignTerm(s.b[i]));

  // The window for the next value: y becomes the newest output.
  s.a[3] = s.a[2];
  s.a[2] = s.a[1];
  s.a[1] = WrapSub(y, s.a[0]);
  s.a[0] = y;

  const int32_t out = WrapAdd(y, WrapMul(s.previousOutput, 31) >> 5);
  s.previousOutput = out;
  return out;
}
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
  stage_ = Stage{};
  for (int32_t i = 0; i < 4; ++i) stage_.ma[i] = kStartWeightsA[i];
  return 0;
}

void Predictor3950::FilterRun(int32_t* values, int32_t count) {
  // Each filter sees the whole run before the next: the filters of one
  // channel depend only on their own outputs.
  for (int32_t i = filterCount_ - 1; i >= 0; --i) filters_[i]->DecompressRun(values, count);
}

int32_t Predictor3950::Decompress(int32_t value, int32_t other) {
  int32_t x = value;
  for (int32_t i = filterCount_ - 1; i >= 0; --i) x = filters_[i]->Decompress(x);
  return StageStep(stage_, x, other);
}

void Predictor3950::DecompressRun(int32_t* values, int32_t count) {
  FilterRun(values, count);
  Stage s = stage_;
  for (int32_t i = 0; i < count; ++i) values[i] = StageStep(s, values[i], 0);
  stage_ = s;
}

void Predictor3950::DecompressPairs(Predictor3950& side, Predictor3950& mid, int32_t* sideValues,
                                    int32_t* midValues, int32_t* lastMid, int32_t count) {
  side.FilterRun(sideValues, count);
  mid.FilterRun(midValues, count);
  Stage s = side.stage_;
  Stage m = mid.stage_;
  int32_t previousMid = *lastMid;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t y = StageStep(s, sideValues[i], previousMid);
    previousMid = StageStep(m, midValues[i], y);
    sideValues[i] = y;
    midValues[i] = previousMid;
  }
  *lastMid = previousMid;
  side.stage_ = s;
  mid.stage_ = m;
}

}  // namespace ape
