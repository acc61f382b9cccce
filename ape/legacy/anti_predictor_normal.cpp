// Level 2000: the three generations of the normal cascade.
#include "ape/legacy/adapt_rules.h"
#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
using W = WrapInt;

namespace {
// Works in place too, since in[i] is read before out[i] is written. n must be at least 1 because
// out[0] is set without a test. Sums wrap through W instead of overflowing.
void PrefixSums(int32_t* out, const int32_t* in, int32_t n) {
  out[0] = in[0];
  for (int32_t i = 1; i < n; ++i) out[i] = (W(out[i - 1]) + in[i]).v;
}
}  // namespace

// Runs three stages that swap buffers: in to out, out back to in, in to out. The input array is
// therefore overwritten, and in and out must be different arrays. Below 32 values there is only a
// copy.
void AntiPredictorNormal::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 32) {
    CopyValues(out, in, count);
    return;
  }
  // Stage 1: in -> out, second-order history.
  CopyValues(out, in, 8);
  W m = 300;
  for (int32_t i = 8; i < count; ++i) {
    // Continues a parabola through the last three outputs: after 1, 4, 9 it gives 3 * (9 - 4) + 1
    // = 16. The weight m then scales this by m / 4096 before it is added.
    const W p = 3 * (W(out[i - 1]) - out[i - 2]) + out[i - 3];
    out[i] = (W(in[i]) + ((p * m) >> 12)).v;
    AdaptA(m, in[i], p.v, 4);
  }
  // Stage 2: out -> in, first-order history.
  int32_t* t = in;
  CopyValues(t, out, 8);
  m = 3000;
  for (int32_t i = 8; i < count; ++i) {
    // A straight line through the last two outputs: after 10 and 13 it predicts 16.
    const W p = 2 * W(t[i - 1]) - t[i - 2];
    t[i] = (W(out[i]) + ((p * m) >> 12)).v;
    AdaptA(m, out[i], p.v, 12);
  }
  // Stage 3: in -> out, leaky running sum.
  PrefixSums(out, t, 8);
  m = 3900;
  for (int32_t i = 8; i < count; ++i) {
    // At the starting weight, 3900 / 4096 (about 0.95) of the previous output is carried into the
    // next one.
    out[i] = (W(t[i]) + ((W(out[i - 1]) * m) >> 12)).v;
    AdaptA(m, t[i], out[i - 1], 1);
  }
}

// Two passes instead of three: the first chains three stages per value and leaves the result in
// out, the second reworks out in place. `in` ends up holding the output of the first pass's second
// stage.
void AntiPredictorNormal3320::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 8) {
    CopyValues(out, in, count);
    return;
  }
  // First pass: two stages whose outputs replace `in`, then a third into out.
  CopyValues(out, in, 5);
  W s1prev = in[4];
  W q = W(in[4]) - 8 * W(in[3]) + 8 * W(in[2]) - in[1] + in[0];
  W pb = 3 * (W(out[4]) - out[3]) + out[2];
  W m1 = 0, m2 = 64, m3 = 28;
  for (int32_t i = 5; i < count; ++i) {
    // Kept because in[i] is overwritten below, while the adaptation of m1 needs the value as it
    // was read.
    const int32_t r = in[i];
    const W s1 = W(r) + ((s1prev * m1) >> 8);
    AdaptX(m1, r, s1prev.v, 1);
    const W s2 = s1 + ((q * m2) >> 11);
    AdaptX(m2, s1.v, q.v, 1);
    in[i] = s2.v;
    // Built from the values just stored in `in`, so it is the prediction for the next i and must
    // follow the write to in[i].
    q = W(in[i]) - 8 * W(in[i - 1]) + 8 * W(in[i - 2]) - in[i - 3] + in[i - 4];
    out[i] = (s2 + ((pb * m3) >> 9)).v;
    AdaptX(m3, s2.v, pb.v, 1);
    pb = 3 * (W(out[i]) - out[i - 1]) + out[i - 2];
    s1prev = s1;
  }
  // Second pass over out, in place: first-order stage and leaky running sum.
  PrefixSums(out, in, 5);
  W p4 = 2 * W(in[4]) - in[3];
  W tprev = in[4];
  W m4 = 370, m5 = 3900;
  for (int32_t i = 5; i < count; ++i) {
    // out[i] still holds the first-pass result here, while out[i - 1] is already final. Reading x
    // before the write keeps the two apart.
    const int32_t x = out[i];
    const W t = W(x) + ((p4 * m4) >> 9);
    AdaptX(m4, x, p4.v, 1);
    p4 = 2 * t - tprev;
    out[i] = (t + ((W(out[i - 1]) * m5) >> 12)).v;
    AdaptX(m5, t.v, out[i - 1], 1);
    tprev = t;
  }
}

// A single pass that keeps its histories in locals and never writes to `in`.
void AntiPredictorNormal3800::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 8) {
    CopyValues(out, in, count);
    return;
  }
  PrefixSums(out, in, 4);
  W x1 = in[3], x2 = in[2], x3 = in[1];  // stage-1 history, newest first
  W ma = 64, mb = 115, mc = 64;
  W y1 = in[3], y2 = in[2];  // stage-2 history
  W md = 740, me = 0;
  for (int32_t i = 4; i < count; ++i) {
    const int32_t r = in[i];
    const W d1 = 2 * (x1 - x2);
    const W p = x1 - 8 * x2 + 8 * x3;
    const W s1 = W(r) + ((x1 * ma + d1 * mb + p * mc) >> 11);
    AdaptB(ma, r, x1.v, 4);
    AdaptB(mb, r, d1.v, 4);
    AdaptB(mc, r, p.v, 1);
    // Shifted oldest first; the other order would copy the new value through the whole history.
    x3 = x2;
    x2 = x1;
    x1 = s1;

    const W q = 2 * y1 - y2;
    // The y1 term is subtracted, and its weight me is adapted with a negative step to match.
    const W s2 = s1 + ((q * md - y1 * me) >> 10);
    AdaptB(md, s1.v, q.v, 2);
    AdaptB(me, s1.v, y1.v, -1);
    y2 = y1;
    y1 = s2;

    // A fixed leak of 31/32: with s2 = 10 and a previous output of 64 the result is 10 + 62 = 72.
    out[i] = (s2 + ((W(out[i - 1]) * 31) >> 5)).v;
  }
}

}  // namespace ape
