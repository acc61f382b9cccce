#pragma once
// The adaptive sign-sign stage of the 3950 predictors, shared by the
// decoder (Predictor3950) and the encoder (Predictor3950Encoder). Its
// history is a few values long, so it is held as a sliding window rather
// than as arrays: a[0] is the previous stage value, a[i] its i-th latest
// first difference; b[0] the smoothed other-channel input, b[i] its
// differences. The sign terms of the adaptation are those of the window's
// entries. Two forms with identical results: Stage3950Scalar, and
// Stage3950Sse2, which keeps the window and the weights in four-lane
// registers (SSE2 is part of every x86-64 processor).
#include <cstdint>

#include "ape/common/wrap_math.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define APE_STAGE3950_SSE2 1
#include <emmintrin.h>
#endif

namespace ape {

// The stage's state between runs. Lanes 5 to 7 of b and mb stay 0.
struct Stage3950State {
  alignas(16) int32_t a[4];
  alignas(16) int32_t b[8];
  alignas(16) int32_t ma[4];
  alignas(16) int32_t mb[8];
  int32_t previousOther;
};

inline void ResetStage3950(Stage3950State* s) {
  *s = Stage3950State{};
  s->ma[0] = 360;
  s->ma[1] = 317;
  s->ma[2] = -109;
  s->ma[3] = 98;
}

// Use: p = Predict(other); then the decoder's stage value is y = x + p and
// the encoder's residual x = y - p; then Update(x, y).
class Stage3950Scalar {
 public:
  explicit Stage3950Scalar(const Stage3950State& s) : s_(s) {}
  void Save(Stage3950State* s) const { *s = s_; }

  int32_t Predict(int32_t other) {
    const int32_t b0 = WrapSub(other, WrapMul(s_.previousOther, 31) >> 5);
    s_.previousOther = other;
    s_.b[4] = s_.b[3];
    s_.b[3] = s_.b[2];
    s_.b[2] = s_.b[1];
    s_.b[1] = WrapSub(b0, s_.b[0]);
    s_.b[0] = b0;
    int32_t predA = 0;
    for (int32_t i = 0; i < 4; ++i) predA = WrapAdd(predA, WrapMul(s_.a[i], s_.ma[i]));
    int32_t predB = 0;
    for (int32_t i = 0; i < 5; ++i) predB = WrapAdd(predB, WrapMul(s_.b[i], s_.mb[i]));
    return WrapAdd(predA, predB >> 1) >> 10;
  }

  // Weights move against the sign of x by the sign terms of the window the
  // prediction used; then y becomes the newest stage value.
  void Update(int32_t x, int32_t y) {
    const int32_t direction = (x > 0) - (x < 0);
    for (int32_t i = 0; i < 4; ++i) s_.ma[i] = WrapSub(s_.ma[i], direction * SignTerm(s_.a[i]));
    for (int32_t i = 0; i < 5; ++i) s_.mb[i] = WrapSub(s_.mb[i], direction * SignTerm(s_.b[i]));
    s_.a[3] = s_.a[2];
    s_.a[2] = s_.a[1];
    s_.a[1] = WrapSub(y, s_.a[0]);
    s_.a[0] = y;
  }

 private:
  // 0 for 0, -1 for positive, +1 for negative.
  static int32_t SignTerm(int32_t v) { return (v < 0) - (v > 0); }

  Stage3950State s_;
};

#if defined(APE_STAGE3950_SSE2)
class Stage3950Sse2 {
 public:
  explicit Stage3950Sse2(const Stage3950State& s)
      : a_(Load(s.a)),
        ma_(Load(s.ma)),
        bLo_(Load(s.b)),
        bHi_(Load(s.b + 4)),
        mbLo_(Load(s.mb)),
        mbHi_(Load(s.mb + 4)),
        a0_(s.a[0]),
        b0_(s.b[0]),
        previousOther_(s.previousOther) {}

  void Save(Stage3950State* s) const {
    Store(s->a, a_);
    Store(s->ma, ma_);
    Store(s->b, bLo_);
    Store(s->b + 4, bHi_);
    Store(s->mb, mbLo_);
    Store(s->mb + 4, mbHi_);
    s->previousOther = previousOther_;
  }

  int32_t Predict(int32_t other) {
    const int32_t b0 = WrapSub(other, WrapMul(previousOther_, 31) >> 5);
    previousOther_ = other;
    // b = [b0, b0 - old b0, old b1, old b2 | old b3, 0, 0, 0].
    bHi_ = _mm_srli_si128(bLo_, 12);
    bLo_ = Push(b0, WrapSub(b0, b0_), bLo_);
    b0_ = b0;
    const __m128i sumB = _mm_add_epi32(PairSums(bLo_, mbLo_), _mm_mul_epu32(bHi_, mbHi_));
    return WrapAdd(HorizontalSum(PairSums(a_, ma_)), HorizontalSum(sumB) >> 1) >> 10;
  }

  void Update(int32_t x, int32_t y) {
    // direction * term = ((term ^ n) - n) & k with n = -1 for negative x
    // and k = 0 for x = 0.
    const __m128i n = _mm_set1_epi32(x >> 31);
    const __m128i k = _mm_set1_epi32(x != 0 ? -1 : 0);
    ma_ = _mm_sub_epi32(ma_, Directed(SignTerms(a_), n, k));
    mbLo_ = _mm_sub_epi32(mbLo_, Directed(SignTerms(bLo_), n, k));
    mbHi_ = _mm_sub_epi32(mbHi_, Directed(SignTerms(bHi_), n, k));
    a_ = Push(y, WrapSub(y, a0_), a_);
    a0_ = y;
  }

 private:
  static __m128i Load(const int32_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(int32_t* p, __m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }

  // [first, second, v1, v2]: the window moved on by one.
  static __m128i Push(int32_t first, int32_t second, __m128i v) {
    const __m128i head = _mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second));
    return _mm_unpacklo_epi64(head, _mm_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 1)));
  }
  // 32-bit lanes 0 and 2 hold v0*w0 + v1*w1 and v2*w2 + v3*w3 modulo 2^32:
  // the low halves of unsigned products are those of the signed ones.
  static __m128i PairSums(__m128i v, __m128i w) {
    return _mm_add_epi32(_mm_mul_epu32(v, w), _mm_mul_epu32(_mm_srli_epi64(v, 32), _mm_srli_epi64(w, 32)));
  }
  static int32_t HorizontalSum(__m128i pairSums) {
    return _mm_cvtsi128_si32(_mm_add_epi32(pairSums, _mm_shuffle_epi32(pairSums, _MM_SHUFFLE(1, 0, 3, 2))));
  }
  // 0 for 0, -1 for positive, +1 for negative, lane by lane.
  static __m128i SignTerms(__m128i v) {
    const __m128i zero = _mm_setzero_si128();
    return _mm_sub_epi32(_mm_cmpgt_epi32(v, zero), _mm_cmpgt_epi32(zero, v));
  }
  static __m128i Directed(__m128i terms, __m128i n, __m128i k) {
    return _mm_and_si128(_mm_sub_epi32(_mm_xor_si128(terms, n), n), k);
  }

  __m128i a_, ma_, bLo_, bHi_, mbLo_, mbHi_;
  int32_t a0_;
  int32_t b0_;
  int32_t previousOther_;
};
using Stage3950 = Stage3950Sse2;
#else
using Stage3950 = Stage3950Scalar;
#endif

}  // namespace ape
