#pragma once
#include "ape/legacy/wrap_int.h"

namespace ape {

// The sign-driven adaptation rules of the anti-predictor filters. After each
// value a coefficient m moves by step s, driven by a value r (usually the
// stage's input) and the base b that m multiplied. A negative step moves the
// other way.

// Rule A: a base of 0 counts as negative. No change when r is 0.
inline void AdaptA(WrapInt& m, int32_t r, int32_t b, int32_t s) {
  if (r > 0) {
    m += b > 0 ? s : -s;
  } else if (r < 0) {
    m += b <= 0 ? s : -s;
  }
}

// Rule B: a base of 0 counts as positive. No change when r is 0.
inline void AdaptB(WrapInt& m, int32_t r, int32_t b, int32_t s) {
  if (r > 0) {
    m += b >= 0 ? s : -s;
  } else if (r < 0) {
    m += b < 0 ? s : -s;
  }
}

// Rule X: up when r XOR b is positive, otherwise down (also for r = 0).
inline void AdaptX(WrapInt& m, int32_t r, int32_t b, int32_t s) { m += (r ^ b) > 0 ? s : -s; }

// Rule S: up when r and b have the same sign bit, otherwise down.
inline void AdaptS(WrapInt& m, int32_t r, int32_t b, int32_t s) { m += (r ^ b) >= 0 ? s : -s; }

}  // namespace ape
