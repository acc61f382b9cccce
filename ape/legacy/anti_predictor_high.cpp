// Level 3000: the high cascades of every version band.
#include "ape/legacy/adapt_rules.h"
#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/copy_values.h"
#include "ape/legacy/filter_stages.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
using W = WrapInt;

void AntiPredictorHigh::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 32) {
    CopyValues(out, in, count);
    return;
  }
  // Stage 1: in -> out, fifth-order history.
  CopyValues(out, in, 8);
  W m = 0;
  for (int32_t i = 8; i < count; ++i) {
    const W p = 5 * W(out[i - 1]) - 10 * W(out[i - 2]) + 12 * W(out[i - 3]) - 7 * W(out[i - 4]) +
                out[i - 5];
    out[i] = (W(in[i]) + ((p * m) >> 12)).v;
    AdaptA(m, in[i], p.v, 1);
  }
  // Stage 2: out -> in, fourth-order history.
  CopyValues(in, out, 8);
  m = 0;
  for (int32_t i = 8; i < count; ++i) {
    const W p = 4 * W(in[i - 1]) - 6 * W(in[i - 2]) + 4 * W(in[i - 3]) - in[i - 4];
    in[i] = (W(out[i]) + ((p * m) >> 12)).v;
    AdaptA(m, out[i], p.v, 2);
  }
  AntiPredictorNormal().AntiPredict(in, out, count);
}

void AntiPredictorHigh3320::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 8) {
    CopyValues(out, in, count);
    return;
  }
  DelayStage(in, out, count, 2, 12);
  DelayStage(out, in, count, 3, 12);
  DelayStage(in, out, count, 4, 12);
  DelayStage(out, in, count, 5, 12);
  DelayStage(in, out, count, 6, 12);
  DelayStage(out, in, count, 7, 12);
  AntiPredictorNormal3320().AntiPredict(in, out, count);
}

void AntiPredictorHigh3600::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 16) {
    CopyValues(out, in, count);
    return;
  }
  CopyValues(out, in, 13);

  // Stage 1 history: the last 13 stage-1 outputs, x[0] oldest.
  W x[13];
  for (int k = 0; k < 13; ++k) x[k] = in[k];
  W c[13];
  // Taps 0-3 and 11 are added, 4-10 and 12 subtracted.
  constexpr bool kAdded[13] = {true,  true,  true,  true,  false, false, false,
                               false, false, false, false, true,  false};
  W co = 64, cp = 28, cs = 16;
  for (int32_t i = 13; i < count; ++i) {
    const W r = W(in[i]) - 1;
    W big_r = r;
    for (int k = 0; k < 13; ++k) {
      const W part = (x[k] * c[k]) >> 8;
      big_r = kAdded[k] ? big_r + part : big_r - part;
    }
    if (r.v != 0) {
      for (int k = 0; k < 13; ++k) {
        // Added taps adapt by rule A (even k) or B (odd k); subtracted taps
        // move the opposite way.
        const int32_t step = kAdded[k] ? 1 : -1;
        if (k % 2 == 0) {
          AdaptA(c[k], r.v, x[k].v, step);
        } else {
          AdaptB(c[k], r.v, x[k].v, step);
        }
      }
    }
    for (int k = 0; k < 12; ++k) x[k] = x[k + 1];
    x[12] = big_r;

    // Stage 2 over the S history kept in `in`.
    const W s1 = in[i - 1], s2 = in[i - 2], s3 = in[i - 3];
    const W p = 2 * (s1 - s2);
    const W o = s1 + 8 * (s3 - s2);
    const W s = big_r + ((p * cp) >> 9) + ((s1 * cs) >> 9) + ((o * co) >> 11);
    AdaptA(co, big_r.v, o.v, 1);
    AdaptA(cp, big_r.v, p.v, 1);
    AdaptA(cs, big_r.v, s1.v, 1);
    in[i] = s.v;
    out[i] = s.v;
  }

  // Final stage: a first-order stage with a second adaptive term, then the
  // leaky running sum.
  for (int32_t k = 1; k < 13; ++k) out[k] = (W(out[k - 1]) + in[k]).v;
  W t1 = in[12], t2 = in[11], tf = 0;
  W e = 370, f = 0;
  for (int32_t i = 13; i < count; ++i) {
    const int32_t s = out[i];
    const W cc = 2 * t1 - t2;
    const W t = W(s) + ((cc * e) >> 9) - ((tf * f) >> 10);
    AdaptS(e, s, cc.v, 1);
    AdaptS(f, s, tf.v, -1);
    out[i] = (t + ((W(out[i - 1]) * 31) >> 5)).v;
    t2 = t1;
    t1 = t;
    tf = t;
  }
}

namespace {
// The shared shape of the 3700 and 3800 cascades; `newer` selects the 3800
// differences (no bias, shift 9, rule B throughout).
void High37Or38(int32_t* in, int32_t* out, int32_t count, bool newer) {
  CopyValues(out, in, 16);
  const W c0 = in[15];
  for (int32_t k = 1; k < 16; ++k) out[k] = (W(out[k - 1]) + out[k]).v;

  W taps[17];  // by distance 1..16
  W a = in[15], b = in[14], b2 = in[13];
  W ml = 64, mj = 115, mk = 64;
  W big_i = 2 * W(in[15]) - in[14];
  W c = c0;
  W mi = 740, mc = 0;
  for (int32_t i = 16; i < count; ++i) {
    // Stage 1: 16 taps over the previous entries of `in`, one shift.
    const W n = newer ? W(in[i]) : W(in[i]) - 1;
    W sum = 0;
    for (int d = 1; d <= 16; ++d) sum += W(in[i - d]) * taps[d];
    const W s1 = n - (sum >> (newer ? 9 : 8));
    if (n.v != 0) {
      for (int d = 1; d <= 16; ++d) {
        if (newer || d % 2 == 0) {
          AdaptB(taps[d], n.v, in[i - d], -1);
        } else {
          AdaptA(taps[d], n.v, in[i - d], -1);
        }
      }
    }
    in[i] = s1.v;

    // Stage 2.
    const W l = a, j = 2 * (a - b), k = a + 8 * (b2 - b);
    const W s2 = s1 + ((ml * l + mj * j + mk * k) >> 11);
    if (newer) {
      AdaptB(ml, s1.v, l.v, 4);
      AdaptB(mj, s1.v, j.v, 4);
      AdaptB(mk, s1.v, k.v, 1);
    } else {
      AdaptA(ml, s1.v, l.v, 4);
      AdaptA(mj, s1.v, j.v, 4);
      AdaptA(mk, s1.v, k.v, 1);
    }
    b2 = b;
    b = a;
    a = s2;

    // Stage 3.
    const W ap = s2 + ((mi * big_i - mc * c) >> 10);
    if (newer) {
      AdaptB(mi, s2.v, big_i.v, 2);
      AdaptB(mc, s2.v, c.v, -1);
    } else {
      AdaptS(mi, s2.v, big_i.v, 2);
      AdaptS(mc, s2.v, c.v, -1);
    }
    big_i = 2 * ap - c;
    c = ap;

    out[i] = (ap + ((W(out[i - 1]) * 31) >> 5)).v;
  }
}
}  // namespace

void AntiPredictorHigh3700::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 20) {
    CopyValues(out, in, count);
    return;
  }
  High37Or38(in, out, count, false);
}

void AntiPredictorHigh3800::AntiPredict(int32_t* in, int32_t* out, int32_t count) {
  if (count < 20) {
    CopyValues(out, in, count);
    return;
  }
  High37Or38(in, out, count, true);
}

}  // namespace ape
