/*
 * Decodes one channel's residuals in two parts: the NN filters of the compression level,
 * last-built first, then an adaptive four-tap stage with smoothing. Decompress carries a single
 * value through both parts, while DecompressRun takes the whole run through one filter at a time
 * before the stage. Reset has to come first, since the constructor leaves the stage weights at
 * zero.
 */
#include "ape/decoder/predictor_3930.h"

#include <new>

#include "ape/common/wrap_math.h"
#include "ape/container/error_code.h"
#include "ape/decoder/predictor_filters.h"

namespace ape {
namespace {
constexpr int32_t kStartWeights[4] = {360, 317, -109, 98};

inline int32_t Sign(int32_t v) { return (v > 0) - (v < 0); }

// One value of the adaptive stage: weights move by +-1 with the signs of the
// window's terms (0 counts as positive), toward the sign of x.
inline int32_t StageStep(Predictor3930::Stage& s, int32_t x) {
  // The terms are the newest output and the three successive differences: a window of 10, 7, 5, 5
  // gives 10, 3, 2, 0.
  const int32_t p[4] = {s.h[0], WrapSub(s.h[0], s.h[1]), WrapSub(s.h[1], s.h[2]),
                        WrapSub(s.h[2], s.h[3])};
  int32_t prediction = 0;
  for (int32_t i = 0; i < 4; ++i) prediction = WrapAdd(prediction, WrapMul(p[i], s.m[i]));
  // The weights count in 512ths: with four window entries of 512 and the start weight 360, the
  // prediction is 360.
  const int32_t h = WrapAdd(x, prediction >> 9);

  const int32_t direction = Sign(x);
  // This needs p from before the window moves. When x is 0 the direction is 0 and the weights stay
  // as they are.
  for (int32_t i = 0; i < 4; ++i) s.m[i] = WrapAdd(s.m[i], p[i] >= 0 ? direction : -direction);

  s.h[3] = s.h[2];
  s.h[2] = s.h[1];
  s.h[1] = s.h[0];
  s.h[0] = h;
  // About 31/32 of the previous output is added back, so a previous output of 64 adds 62.
  const int32_t out = WrapAdd(h, WrapMul(s.previousOutput, 31) >> 5);
  s.previousOutput = out;
  return out;
}
}  // namespace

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
    // When the allocation fails the NnFilter constructor never runs, so the code has to be set
    // here.
    if (filter == nullptr) *errorCode = ErrorCode::InsufficientMemory;
    filters_[i].Assign(filter);
    if (*errorCode != 0) return;
    // Counts a filter only once it was built without error, so the loops below never reach a
    // failed one.
    filterCount_ = i + 1;
  }
}

int32_t Predictor3930::Reset() {
  for (int32_t i = 0; i < filterCount_; ++i) filters_[i]->Reset();
  stage_ = Stage{};
  for (int32_t i = 0; i < 4; ++i) stage_.m[i] = kStartWeights[i];
  return 0;
}

int32_t Predictor3930::Decompress(int32_t value, int32_t) {
  int32_t x = value;
  for (int32_t i = filterCount_ - 1; i >= 0; --i) x = filters_[i]->Decompress(x);
  return StageStep(stage_, x);
}

void Predictor3930::DecompressRun(int32_t* values, int32_t count) {
  for (int32_t i = filterCount_ - 1; i >= 0; --i) filters_[i]->DecompressRun(values, count);
  // The run works on a local copy of the state, which must be stored back for the next call to
  // continue from it.
  Stage s = stage_;
  for (int32_t i = 0; i < count; ++i) values[i] = StageStep(s, values[i]);
  stage_ = s;
}

}  // namespace ape
