#include "predictor_writer.h"

#include <stdexcept>

namespace legacy_test {
namespace {

// 32-bit two's complement arithmetic with wrap-around, arithmetic shifts.
struct I {
  int32_t v = 0;
  I() = default;
  I(int32_t x) : v(x) {}  // NOLINT
  friend I operator+(I a, I b) { return I(static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v))); }
  friend I operator-(I a, I b) { return I(static_cast<int32_t>(static_cast<uint32_t>(a.v) - static_cast<uint32_t>(b.v))); }
  friend I operator*(I a, I b) { return I(static_cast<int32_t>(static_cast<uint32_t>(a.v) * static_cast<uint32_t>(b.v))); }
  I operator>>(int s) const { return I(v >> s); }
};

// Coefficient moves. Rule A counts a base of 0 as negative, rule B as
// positive; both stand still when the driver is 0. Rule X moves up when
// driver XOR base is positive, rule S when they share the sign bit.
void RuleA(I& m, int32_t r, int32_t b, int32_t s) {
  if (r > 0) m = m + (b > 0 ? s : -s);
  if (r < 0) m = m + (b <= 0 ? s : -s);
}
void RuleB(I& m, int32_t r, int32_t b, int32_t s) {
  if (r > 0) m = m + (b >= 0 ? s : -s);
  if (r < 0) m = m + (b < 0 ? s : -s);
}
void RuleX(I& m, int32_t r, int32_t b, int32_t s) { m = m + (((r ^ b) > 0) ? s : -s); }
void RuleS(I& m, int32_t r, int32_t b, int32_t s) { m = m + (((r ^ b) >= 0) ? s : -s); }

int32_t N(const Values& v) { return static_cast<int32_t>(v.size()); }

// Inverse of "the first n outputs are prefix sums of the inputs".
void Differences(const Values& out, Values& in, int32_t n) {
  in[0] = out[0];
  for (int32_t i = 1; i < n; ++i) in[i] = (I(out[i]) - out[i - 1]).v;
}

// Inverse of out[i] = x[i] + ((out[i-1] * 31) >> 5).
Values UndoLeak(const Values& out, int32_t from, const Values& head) {
  Values x = head;
  for (int32_t i = from; i < N(out); ++i) x[i] = (I(out[i]) - ((I(out[i - 1]) * 31) >> 5)).v;
  return x;
}

// ---- level 1000 ----

Values Fast(const Values& out) {
  if (N(out) < 32) return out;
  Values in(out.size());
  Differences(out, in, 8);
  I m = 4000;
  for (int32_t i = 8; i < N(out); ++i) {
    const I p = I(2) * out[i - 1] - out[i - 2];
    in[i] = (I(out[i]) - ((p * m) >> 12)).v;
    RuleA(m, in[i], p.v, 4);
  }
  return in;
}

Values Fast3320(const Values& out) {
  if (N(out) < 3) return out;
  // Undo the running sum from index 2, then the first-order stage.
  Values v(out.size());
  v[0] = out[0];
  v[1] = out[1];
  for (int32_t i = 2; i < N(out); ++i) v[i] = (I(out[i]) - out[i - 1]).v;
  Values d = v;
  I m = 375;
  for (int32_t i = 2; i < N(out); ++i) {
    const I p = I(2) * v[i - 1] - v[i - 2];
    d[i] = (I(v[i]) - ((p * m) >> 9)).v;
    RuleX(m, d[i], p.v, 1);
  }
  return d;
}

// ---- level 2000 ----

Values Normal(const Values& out) {
  if (N(out) < 32) return out;
  const int32_t n = N(out);
  // Stage 3 backwards: leaky running sum over t.
  Values t(out.size());
  Differences(out, t, 8);
  I m = 3900;
  for (int32_t i = 8; i < n; ++i) {
    t[i] = (I(out[i]) - ((I(out[i - 1]) * m) >> 12)).v;
    RuleA(m, t[i], out[i - 1], 1);
  }
  // Stage 2 backwards: a = t - f(t history).
  Values a(out.size());
  for (int32_t i = 0; i < 8; ++i) a[i] = t[i];
  m = 3000;
  for (int32_t i = 8; i < n; ++i) {
    const I p = I(2) * t[i - 1] - t[i - 2];
    a[i] = (I(t[i]) - ((p * m) >> 12)).v;
    RuleA(m, a[i], p.v, 12);
  }
  // Stage 1 backwards.
  Values in(out.size());
  for (int32_t i = 0; i < 8; ++i) in[i] = a[i];
  m = 300;
  for (int32_t i = 8; i < n; ++i) {
    const I p = I(3) * (I(a[i - 1]) - a[i - 2]) + a[i - 3];
    in[i] = (I(a[i]) - ((p * m) >> 12)).v;
    RuleA(m, in[i], p.v, 4);
  }
  return in;
}

Values Normal3320(const Values& out) {
  if (N(out) < 8) return out;
  const int32_t n = N(out);
  Values in(out.size());
  Differences(out, in, 5);
  // Second pass backwards: leaky sum, then the first-order stage; gives the
  // first pass's output o1 (o1[0..4] = in[0..4]).
  Values t(out.size()), o1(out.size());
  for (int32_t i = 0; i < 5; ++i) o1[i] = in[i];
  t[3] = in[3];
  t[4] = in[4];
  I m5 = 3900, m4 = 370;
  for (int32_t i = 5; i < n; ++i) {
    t[i] = (I(out[i]) - ((I(out[i - 1]) * m5) >> 12)).v;
    RuleX(m5, t[i], out[i - 1], 1);
    const I p4 = I(2) * t[i - 1] - t[i - 2];
    o1[i] = (I(t[i]) - ((p4 * m4) >> 9)).v;
    RuleX(m4, o1[i], p4.v, 1);
  }
  // Third stage of the first pass backwards: s2 from o1.
  Values s2(out.size());
  for (int32_t i = 0; i < 5; ++i) s2[i] = in[i];
  I m3 = 28;
  for (int32_t i = 5; i < n; ++i) {
    const I pb = I(3) * (I(o1[i - 1]) - o1[i - 2]) + o1[i - 3];
    s2[i] = (I(o1[i]) - ((pb * m3) >> 9)).v;
    RuleX(m3, s2[i], pb.v, 1);
  }
  // Second stage backwards: s1 from s2, over the s2 history.
  Values s1(out.size());
  s1[4] = in[4];
  I m2 = 64;
  for (int32_t i = 5; i < n; ++i) {
    const I q = I(s2[i - 1]) - I(8) * s2[i - 2] + I(8) * s2[i - 3] - s2[i - 4] + s2[i - 5];
    s1[i] = (I(s2[i]) - ((q * m2) >> 11)).v;
    RuleX(m2, s1[i], q.v, 1);
  }
  // First stage backwards: the residuals from s1.
  I m1 = 0;
  for (int32_t i = 5; i < n; ++i) {
    in[i] = (I(s1[i]) - ((I(s1[i - 1]) * m1) >> 8)).v;
    RuleX(m1, in[i], s1[i - 1], 1);
  }
  return in;
}

Values Normal3800(const Values& out) {
  if (N(out) < 8) return out;
  const int32_t n = N(out);
  Values in(out.size());
  Differences(out, in, 4);
  // Histories of both stages start from the given values.
  Values s2 = UndoLeak(out, 4, in);
  Values s1 = in;
  I md = 740, me = 0;
  for (int32_t i = 4; i < n; ++i) {
    const I y1 = s2[i - 1], y2 = s2[i - 2];
    const I q = I(2) * y1 - y2;
    s1[i] = (I(s2[i]) - ((q * md - y1 * me) >> 10)).v;
    RuleB(md, s1[i], q.v, 2);
    RuleB(me, s1[i], y1.v, -1);
  }
  I ma = 64, mb = 115, mc = 64;
  for (int32_t i = 4; i < n; ++i) {
    const I x1 = s1[i - 1], x2 = s1[i - 2], x3 = s1[i - 3];
    const I d1 = I(2) * (x1 - x2);
    const I p = x1 - I(8) * x2 + I(8) * x3;
    in[i] = (I(s1[i]) - ((x1 * ma + d1 * mb + p * mc) >> 11)).v;
    RuleB(ma, in[i], x1.v, 4);
    RuleB(mb, in[i], d1.v, 4);
    RuleB(mc, in[i], p.v, 1);
  }
  return in;
}

// ---- level 3000 ----

Values High(const Values& out) {
  if (N(out) < 32) return out;
  const int32_t n = N(out);
  const Values b = Normal(out);
  // Stage 2 backwards (fourth-order history over b).
  Values a(out.size());
  for (int32_t i = 0; i < 8; ++i) a[i] = b[i];
  I m = 0;
  for (int32_t i = 8; i < n; ++i) {
    const I p = I(4) * b[i - 1] - I(6) * b[i - 2] + I(4) * b[i - 3] - b[i - 4];
    a[i] = (I(b[i]) - ((p * m) >> 12)).v;
    RuleA(m, a[i], p.v, 2);
  }
  // Stage 1 backwards (fifth-order history over a).
  Values in(out.size());
  for (int32_t i = 0; i < 8; ++i) in[i] = a[i];
  m = 0;
  for (int32_t i = 8; i < n; ++i) {
    const I p = I(5) * a[i - 1] - I(10) * a[i - 2] + I(12) * a[i - 3] - I(7) * a[i - 4] + a[i - 5];
    in[i] = (I(a[i]) - ((p * m) >> 12)).v;
    RuleA(m, in[i], p.v, 1);
  }
  return in;
}

// Inverse of a delay stage: src from dst.
Values UndoDelay(const Values& dst, int32_t d, int32_t step) {
  Values src = dst;
  I m = 0;
  for (int32_t i = d; i < N(dst); ++i) {
    src[i] = (I(dst[i]) - ((I(dst[i - d]) * m) >> 12)).v;
    RuleX(m, src[i], dst[i - d], step);
  }
  return src;
}

Values High3320(const Values& out) {
  if (N(out) < 8) return out;
  Values v = Normal3320(out);
  for (int32_t d = 7; d >= 2; --d) v = UndoDelay(v, d, 12);
  return v;
}

Values High3600(const Values& out) {
  if (N(out) < 16) return out;
  const int32_t n = N(out);
  Values in(out.size());
  Differences(out, in, 13);
  // Final stage backwards: t from out, then S from t.
  const Values t = UndoLeak(out, 13, Values(out.size()));
  Values s = in;  // S history: the given values below 13
  I e = 370, f = 0;
  I t1 = in[12], t2 = in[11], tf = 0;
  for (int32_t i = 13; i < n; ++i) {
    const I c = I(2) * t1 - t2;
    s[i] = (I(t[i]) - ((c * e) >> 9) + ((tf * f) >> 10)).v;
    RuleS(e, s[i], c.v, 1);
    RuleS(f, s[i], tf.v, -1);
    t2 = t1;
    t1 = t[i];
    tf = t[i];
  }
  // Stage 2 backwards: R from S.
  Values r(out.size());
  I co = 64, cp = 28, cs = 16;
  for (int32_t i = 13; i < n; ++i) {
    const I p = I(2) * (I(s[i - 1]) - s[i - 2]);
    const I o = I(s[i - 1]) + I(8) * (I(s[i - 3]) - s[i - 2]);
    r[i] = (I(s[i]) - ((p * cp) >> 9) - ((I(s[i - 1]) * cs) >> 9) - ((o * co) >> 11)).v;
    RuleA(co, r[i], o.v, 1);
    RuleA(cp, r[i], p.v, 1);
    RuleA(cs, r[i], s[i - 1], 1);
  }
  // Stage 1 backwards: 13 taps over the R history (given values below 13),
  // and the bias of one.
  Values hist = in;  // R history
  I c[13];
  for (int32_t i = 13; i < n; ++i) {
    hist[i] = r[i];
    I filtered = 0;
    for (int k = 0; k < 13; ++k) {
      const I part = (I(hist[i - 13 + k]) * c[k]) >> 8;
      const bool added = k <= 3 || k == 11;
      filtered = added ? filtered + part : filtered - part;
    }
    const I biased = I(r[i]) - filtered;  // in[i] - 1
    in[i] = (biased + 1).v;
    if (biased.v != 0) {
      for (int k = 0; k < 13; ++k) {
        const bool added = k <= 3 || k == 11;
        const int32_t step = added ? 1 : -1;
        if (k % 2 == 0) {
          RuleA(c[k], biased.v, hist[i - 13 + k], step);
        } else {
          RuleB(c[k], biased.v, hist[i - 13 + k], step);
        }
      }
    }
  }
  return in;
}

// Shared by 3700 (rule A/S, bias 1, shift 8) and 3800 (rule B, no bias, 9).
Values High37Or38(const Values& out, bool newer) {
  if (N(out) < 20) return out;
  const int32_t n = N(out);
  Values in(out.size());
  Differences(out, in, 16);
  const Values ap = UndoLeak(out, 16, in);  // stage-3 outputs, history = given
  // Stage 3 backwards.
  Values s2 = in;
  I mi = 740, mc = 0;
  for (int32_t i = 16; i < n; ++i) {
    const I big_i = I(2) * ap[i - 1] - ap[i - 2];
    const I c = ap[i - 1];
    s2[i] = (I(ap[i]) - ((mi * big_i - mc * c) >> 10)).v;
    if (newer) {
      RuleB(mi, s2[i], big_i.v, 2);
      RuleB(mc, s2[i], c.v, -1);
    } else {
      RuleS(mi, s2[i], big_i.v, 2);
      RuleS(mc, s2[i], c.v, -1);
    }
  }
  // Stage 2 backwards.
  Values s1 = in;
  I ml = 64, mj = 115, mk = 64;
  for (int32_t i = 16; i < n; ++i) {
    const I a = s2[i - 1], b = s2[i - 2], b2 = s2[i - 3];
    const I l = a, j = I(2) * (a - b), k = a + I(8) * (b2 - b);
    s1[i] = (I(s2[i]) - ((ml * l + mj * j + mk * k) >> 11)).v;
    auto rule = newer ? RuleB : RuleA;
    rule(ml, s1[i], l.v, 4);
    rule(mj, s1[i], j.v, 4);
    rule(mk, s1[i], k.v, 1);
  }
  // Stage 1 backwards: 16 taps over the s1 history.
  I taps[17];
  for (int32_t i = 16; i < n; ++i) {
    I sum = 0;
    for (int d = 1; d <= 16; ++d) sum = sum + I(s1[i - d]) * taps[d];
    const I driver = I(s1[i]) + (sum >> (newer ? 9 : 8));  // in[i], less one before 3800
    in[i] = newer ? driver.v : (driver + 1).v;
    if (driver.v != 0) {
      for (int d = 1; d <= 16; ++d) {
        if (newer || d % 2 == 0) {
          RuleB(taps[d], driver.v, s1[i - d], -1);
        } else {
          RuleA(taps[d], driver.v, s1[i - d], -1);
        }
      }
    }
  }
  return in;
}

// ---- level 4000 ----

Values UndoShift(const Values& dst, int32_t d, int32_t sign) {
  if (d == 0 || N(dst) <= 64) return dst;
  Values src = dst;
  for (int32_t i = 64; i < N(dst); ++i) {
    const I part = I(dst[i - d]) >> 3;
    src[i] = (sign > 0 ? I(dst[i]) - part : I(dst[i]) + part).v;
  }
  return src;
}

Values UndoAdaptiveDelay(const Values& dst, int32_t d, int32_t sign) {
  if (d == 0 || N(dst) <= 32) return dst;
  Values src = dst;
  I m = 512;
  for (int32_t i = 32; i < N(dst); ++i) {
    const I part = (I(dst[i - d]) * m) >> 12;
    src[i] = (sign > 0 ? I(dst[i]) - part : I(dst[i]) + part).v;
    RuleX(m, src[i], dst[i - d], sign > 0 ? 8 : -8);
  }
  return src;
}

Values UndoTwoDelay(const Values& dst, int32_t d1, int32_t d2) {
  if (d1 == 0 || d2 == 0 || N(dst) <= 64) return dst;
  Values src = dst;
  I m1 = 64, m2 = 64;
  for (int32_t i = 64; i < N(dst); ++i) {
    src[i] = (I(dst[i]) - ((I(dst[i - d1]) * m1) >> 9) + ((I(dst[i - d2]) * m2) >> 9)).v;
    RuleX(m1, src[i], dst[i - d1], 1);
    RuleX(m2, src[i], dst[i - d2], -1);
  }
  return src;
}

Values ExtraHigh3800(const Values& out, int32_t version) {
  const bool newer = version >= 3830;
  const int32_t w = newer ? 256 : 128;
  const int sh1 = newer ? 12 : 11, sh2 = newer ? 11 : 10;
  const int32_t n = N(out);
  if (n < w + 6) return out;
  Values in(out.size());
  Differences(out, in, w);
  // Stage outputs, each with the given values as history below w.
  const Values f = UndoLeak(out, w, in);
  Values s2 = in;
  I m3 = 740, g3 = 0;
  for (int32_t i = w; i < n; ++i) {
    const I o = I(2) * f[i - 1] - f[i - 2];
    const I c3 = f[i - 1];
    s2[i] = (I(f[i]) - ((o * m3 - c3 * g3) >> sh2)).v;
    RuleB(m3, s2[i], o.v, 2);
    RuleB(g3, s2[i], c3.v, -1);
  }
  Values a1 = in;
  I t2 = 64, k2 = 115, l2 = 64;
  for (int32_t i = w; i < n; ++i) {
    const I a = s2[i - 1], b = s2[i - 2];
    const I d1 = I(2) * (a - b);
    const I p = a + I(8) * s2[i - 3] - I(8) * b;
    a1[i] = (I(s2[i]) - ((d1 * k2 + a * l2 + p * t2) >> 11)).v;
    RuleB(t2, a1[i], p.v, 1);
    RuleB(k2, a1[i], d1.v, 4);
    RuleB(l2, a1[i], a.v, 4);
  }
  // The sign-sign stage backwards: its history is the low 16 bits of its
  // outputs (a1) and their sign terms.
  std::vector<int16_t> weights(static_cast<size_t>(w), 0);
  Values a0 = in;
  for (int32_t i = w; i < n; ++i) {
    int32_t dot = 0;
    for (int32_t k = 0; k < w; ++k) {
      dot = (I(dot) + I(static_cast<int16_t>(a1[i - w + k])) * weights[static_cast<size_t>(k)]).v;
    }
    a0[i] = (I(a1[i]) + (I(dot) >> sh1)).v;
    for (int32_t k = 0; k < w; ++k) {
      const int16_t sign = a1[i - w + k] < 0 ? 1 : -1;
      auto& wk = weights[static_cast<size_t>(k)];
      if (a0[i] > 0) wk = static_cast<int16_t>(static_cast<uint16_t>(wk) + static_cast<uint16_t>(sign));
      if (a0[i] < 0) wk = static_cast<int16_t>(static_cast<uint16_t>(wk) - static_cast<uint16_t>(sign));
    }
  }
  if (!newer) {
    for (int32_t i = w; i < n; ++i) in[i] = a0[i];
    return in;
  }
  // Stage 0 backwards: eight taps over the raw inputs seen so far.
  I h[8], coef[8];
  for (int32_t i = w; i < n; ++i) {
    I u = 0;
    for (int k = 0; k < 8; ++k) u = u + h[k] * coef[k];
    const int32_t x = (I(a0[i]) + (u >> 9)).v;
    in[i] = x;
    for (int k = 0; k < 8; ++k) {
      const int32_t s = h[k].v >= 0 ? 1 : -1;
      if (x > 0) coef[k] = coef[k] - s;
      if (x < 0) coef[k] = coef[k] + s;
    }
    for (int k = 0; k < 7; ++k) h[k] = h[k + 1];
    h[7] = x;
  }
  return in;
}

}  // namespace

Values PredictLevel(int32_t level, int32_t version, const Values& values) {
  switch (level) {
    case 1000:
      return version < 3320 ? Fast(values) : Fast3320(values);
    case 2000:
      if (version < 3320) return Normal(values);
      return version < 3800 ? Normal3320(values) : Normal3800(values);
    case 3000:
      if (version < 3320) return High(values);
      if (version < 3600) return High3320(values);
      if (version < 3700) return High3600(values);
      return High37Or38(values, version >= 3800);
    default:
      throw std::runtime_error("no predictor for this level");
  }
}

Values PredictExtraHigh(int32_t version, const Values& values, const DelayPairs& pairs) {
  if (version >= 3800) return ExtraHigh3800(values, version);
  if (version < 3600) {
    // Decoding ran pairs from pairCount down to 0, each second (-) then
    // first (+), then the high cascade: undo in the opposite order.
    Values v = High(values);
    for (int32_t k = 0; k <= pairs.pairCount; ++k) {
      if (version < 3320) {
        v = UndoShift(v, pairs.first[k], +1);
        v = UndoShift(v, pairs.second[k], -1);
      } else {
        v = UndoAdaptiveDelay(v, pairs.first[k], +1);
        v = UndoAdaptiveDelay(v, pairs.second[k], -1);
      }
    }
    return v;
  }
  Values v = version < 3700 ? High3600(values) : High37Or38(values, false);
  for (int32_t k = 0; k <= pairs.pairCount; ++k) v = UndoTwoDelay(v, pairs.first[k], pairs.second[k]);
  return v;
}

}  // namespace legacy_test
