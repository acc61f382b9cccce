// Level 4000 from 3800: a long sign-sign adaptive stage between fixed ones.
#include <chrono>
#include <new>
#include <thread>

#include "ape/common/nn_kernels.h"
#include "ape/container/owner.h"
#include "ape/legacy/adapt_rules.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/extra_high.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
using W = WrapInt;

// Each value from window on passes through the stages in a fixed order: stage 0 (from 3830), the
// adaptive stage, stage 2, stage 3, then a fixed first-order sum into out. Every stage predicts
// from its own history and corrects the value handed to it, so neither the stages nor the updates
// inside them can be reordered.
bool ExtraHighAntiPredict3800(int32_t* in, int32_t* out, int32_t count, bool useMmx,
                              int32_t yieldInterval, int32_t version) {
  const bool newer = version >= 3830;
  const int32_t window = newer ? 256 : 128;
  const int shift1 = newer ? 12 : 11;
  const int shift2 = newer ? 11 : 10;
  // Such a short frame carries its values unfiltered. The test comes before the allocations, so
  // this path cannot fail.
  if (count < window + 6) {
    CopyValues(out, in, count);
    return true;
  }

  // The adaptive stage's history as 16-bit values and their sign terms.
  Owner<int16_t> val(new (std::nothrow) int16_t[count], true);
  Owner<int16_t> sgn(new (std::nothrow) int16_t[count], true);
  Owner<int16_t> weights(new (std::nothrow) int16_t[window](), true);
  if (!val || !sgn || !weights) return false;
  const NnKernels& kernels = SelectNnKernels(useMmx);

  CopyValues(out, in, window);
  // The given values are differences here: 3, 2, -1 becomes 3, 5, 4.
  for (int32_t i = 1; i < window; ++i) out[i] = (W(out[i - 1]) + out[i]).v;
  for (int32_t i = 0; i < window; ++i) {
    val[i] = static_cast<int16_t>(in[i]);
    // The sign term is the opposite of the value's sign, with zero counted as positive.
    sgn[i] = in[i] < 0 ? 1 : -1;
  }

  // Stage 2 and 3 state from the last given values.
  W a = in[window - 1], b = in[window - 2];
  W d1 = 2 * (a - b);
  W p = a + 8 * W(in[window - 3]) - 8 * b;
  W t2 = 64, k2 = 115, l2 = 64;
  W o = 2 * W(in[window - 1]) - in[window - 2];
  W c3 = in[window - 1];
  W m3 = 740, g3 = 0;

  // Stage 0 (from 3830): the last eight raw inputs, h[7] newest.
  W h[8], coef[8];

  for (int32_t i = window; i < count; ++i) {
    if (yieldInterval > 0 && i % yieldInterval == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (newer) {
      // The raw value is kept because in[i] is overwritten below, while h has to store the
      // unfiltered input.
      const int32_t x = in[i];
      W u = 0;
      for (int k = 0; k < 8; ++k) u += h[k] * coef[k];
      if (x > 0) {
        for (int k = 0; k < 8; ++k) coef[k] -= h[k].v >= 0 ? 1 : -1;
      } else if (x < 0) {
        for (int k = 0; k < 8; ++k) coef[k] += h[k].v >= 0 ? 1 : -1;
      }
      in[i] = (W(x) - (u >> 9)).v;
      for (int k = 0; k < 7; ++k) h[k] = h[k + 1];
      h[7] = x;
    }

    // The adaptive stage.
    const int32_t x = in[i];
    // The window ends just before i, so val[i] and sgn[i] may be written only after both kernels
    // have run.
    const int32_t dot = kernels.dotProduct(val.Get() + (i - window), weights.Get(), window);
    kernels.adaptWeights(weights.Get(), sgn.Get() + (i - window), x > 0 ? -1 : (x < 0 ? 1 : 0),
                         window);
    const int32_t adapted = (W(x) - (W(dot) >> shift1)).v;
    in[i] = adapted;
    val[i] = static_cast<int16_t>(adapted);
    sgn[i] = adapted < 0 ? 1 : -1;

    // Stage 2.
    const int32_t big_a = adapted;
    const W s2 = W(big_a) + ((d1 * k2 + a * l2 + p * t2) >> 11);
    // The three weights adapt on the inputs the prediction used, so p, d1, b and a must change
    // afterwards.
    AdaptB(t2, big_a, p.v, 1);
    AdaptB(k2, big_a, d1.v, 4);
    AdaptB(l2, big_a, a.v, 4);
    p = s2 + 8 * b - 8 * a;
    d1 = 2 * (s2 - a);
    // b takes the old a before a is replaced.
    b = a;
    a = s2;

    // Stage 3.
    const W f = s2 + ((o * m3 - c3 * g3) >> shift2);
    AdaptB(m3, s2.v, o.v, 2);
    AdaptB(g3, s2.v, c3.v, -1);
    o = 2 * f - c3;
    c3 = f;

    // Adds 31/32 of the previous output: 64 contributes 62.
    out[i] = (f + ((W(out[i - 1]) * 31) >> 5)).v;
  }
  return true;
}

}  // namespace ape
