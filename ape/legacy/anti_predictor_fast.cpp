// Level 1000: one adaptive first-order stage and a running sum.
#include "ape/legacy/adapt_rules.h"
#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
using W = WrapInt;

void AntiPredictorFast::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 32) {
    CopyValues(out, in, count);
    return;
  }
  out[0] = in[0];
  for (int32_t i = 1; i < 8; ++i) out[i] = (W(out[i - 1]) + in[i]).v;

  W m = 4000;
  for (int32_t i = 8; i < count; ++i) {
    const W p = 2 * W(out[i - 1]) - out[i - 2];
    out[i] = (W(in[i]) + ((p * m) >> 12)).v;
    AdaptA(m, in[i], p.v, 4);
  }
}

void AntiPredictorFast3320::AntiPredict(int32_t* d, int32_t*, int32_t count) {
  if (count < 3) return;
  // Stage 1 (v) runs one value ahead of the running sum that replaces d.
  W v2 = d[0];  // v[i-2]
  W v1 = d[1];  // v[i-1]
  W m = 375;
  for (int32_t i = 2; i < count; ++i) {
    const int32_t r = d[i];
    const W p = 2 * v1 - v2;
    const W v = W(r) + ((p * m) >> 9);
    AdaptX(m, r, p.v, 1);
    v2 = v1;
    v1 = v;
    d[i] = (W(d[i - 1]) + v).v;
  }
}

}  // namespace ape
