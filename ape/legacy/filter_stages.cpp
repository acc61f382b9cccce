// Delay-line stages of the high and extra-high cascades.
#include "ape/legacy/filter_stages.h"

#include "ape/legacy/adapt_rules.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
using W = WrapInt;

// Feeds back dst, not src, so each output depends on earlier outputs. With m = 2048 and a delayed
// value of 100, 50 is added. A negative delay also gives a plain copy.
void DelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t d, int32_t step) {
  if (d <= 0 || d >= count) {
    CopyValues(dst, src, count);
    return;
  }
  CopyValues(dst, src, d);
  W m = 0;
  for (int32_t i = d; i < count; ++i) {
    const int32_t back = dst[i - d];
    dst[i] = (W(src[i]) + ((W(back) * m) >> 12)).v;
    // Adapts on the source value, not on the output just written, and after m has been used for
    // this value.
    AdaptX(m, src[i], back, step);
  }
}

void ShiftStage(const int32_t* src, int32_t* dst, int32_t count, int32_t d, int32_t sign) {
  constexpr int32_t kStart = 64;
  // A delay below kStart keeps i - d at 1 or more, so the feedback never reads before the array.
  if (d <= 0 || d >= kStart || count <= kStart) {
    CopyValues(dst, src, count);
    return;
  }
  CopyValues(dst, src, kStart);
  for (int32_t i = kStart; i < count; ++i) {
    // With a delayed value of 80 the part is 10: a source of 5 becomes 15 for a positive sign and
    // -5 otherwise.
    const W part = W(dst[i - d]) >> 3;
    dst[i] = (sign > 0 ? W(src[i]) + part : W(src[i]) - part).v;
  }
}

void AdaptiveDelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t d, int32_t sign) {
  constexpr int32_t kStart = 32;
  if (d <= 0 || d >= kStart || count <= kStart) {
    CopyValues(dst, src, count);
    return;
  }
  CopyValues(dst, src, kStart);
  // 512 / 4096 is an eighth, the same share that ShiftStage uses throughout.
  W m = 512;
  // The step follows the sign because the part is subtracted for a negative sign, which reverses
  // the effect of a weight change.
  const int32_t step = sign > 0 ? 8 : -8;
  for (int32_t i = kStart; i < count; ++i) {
    const int32_t back = dst[i - d];
    const W part = (W(back) * m) >> 12;
    dst[i] = (sign > 0 ? W(src[i]) + part : W(src[i]) - part).v;
    AdaptX(m, src[i], back, step);
  }
}

void TwoDelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t d1, int32_t d2) {
  constexpr int32_t kStart = 64;
  if (d1 <= 0 || d2 <= 0 || d1 >= kStart || d2 >= kStart || count <= kStart) {
    CopyValues(dst, src, count);
    return;
  }
  CopyValues(dst, src, kStart);
  W m1 = 64, m2 = 64;
  for (int32_t i = kStart; i < count; ++i) {
    const int32_t b1 = dst[i - d1];
    const int32_t b2 = dst[i - d2];
    // The two parts are shifted separately, so each is rounded on its own; shifting their combined
    // sum could differ by one. Both weights start at 64 / 512, an eighth.
    dst[i] = (W(src[i]) + ((W(b1) * m1) >> 9) - ((W(b2) * m2) >> 9)).v;
    AdaptX(m1, src[i], b1, 1);
    // Negative step, as this part is subtracted.
    AdaptX(m2, src[i], b2, -1);
  }
}

}  // namespace ape
