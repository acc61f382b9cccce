// AVX2 form of the encoder's paired stage (stage_pair.h). This file alone is
// compiled for AVX2 and calls none of the shared inline helpers, so no copy
// of them made for AVX2 can stand in for the baseline ones. Every lane
// operation stays inside its 128-bit half: the low half is channel a, the
// high half channel b, laid out as Stage3950Sse2 lays out one channel.
#include "ape/encoder/stage_pair.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace ape {
namespace {

__m256i Halves(const int32_t* low, const int32_t* high) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(low))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(high)), 1);
}
void StoreHalves(int32_t* low, int32_t* high, __m256i v) {
  _mm_store_si128(reinterpret_cast<__m128i*>(low), _mm256_castsi256_si128(v));
  _mm_store_si128(reinterpret_cast<__m128i*>(high), _mm256_extracti128_si256(v, 1));
}
// Lane 0 of each half: a and b.
__m256i Pair(int32_t a, int32_t b) { return _mm256_setr_epi32(a, 0, 0, 0, b, 0, 0, 0); }
// v * 31 >> 5 (arithmetic), wrapping: v * 31 = (v << 5) - v modulo 2^32.
__m256i Smooth(__m256i v) { return _mm256_srai_epi32(_mm256_sub_epi32(_mm256_slli_epi32(v, 5), v), 5); }
// [first, second, v1, v2] in each half.
__m256i Push(__m256i first, __m256i second, __m256i v) {
  return _mm256_unpacklo_epi64(_mm256_unpacklo_epi32(first, second), _mm256_shuffle_epi32(v, _MM_SHUFFLE(3, 3, 2, 1)));
}
// Lanes 0 and 2 of each half: v0*w0 + v1*w1 and v2*w2 + v3*w3 modulo 2^32.
__m256i PairSums(__m256i v, __m256i w) {
  return _mm256_add_epi32(_mm256_mul_epu32(v, w), _mm256_mul_epu32(_mm256_srli_epi64(v, 32), _mm256_srli_epi64(w, 32)));
}
__m256i HorizontalSum(__m256i pairSums) {
  return _mm256_add_epi32(pairSums, _mm256_shuffle_epi32(pairSums, _MM_SHUFFLE(1, 0, 3, 2)));
}
// 0 for 0, -1 for positive, +1 for negative.
__m256i SignTerms(__m256i v) {
  const __m256i zero = _mm256_setzero_si256();
  return _mm256_sub_epi32(_mm256_cmpgt_epi32(v, zero), _mm256_cmpgt_epi32(zero, v));
}
// The terms moved against the sign of x: negated for negative x (n = -1),
// zero for x = 0 (zeroX = -1).
__m256i Directed(__m256i terms, __m256i n, __m256i zeroX) {
  return _mm256_andnot_si256(zeroX, _mm256_sub_epi32(_mm256_xor_si256(terms, n), n));
}

}  // namespace

bool StagePairAvx2Built() { return true; }

void StagePairAvx2(const StageRun& ra, const StageRun& rb, int32_t count) {
  Stage3950State& sa = *ra.state;
  Stage3950State& sb = *rb.state;
  __m256i a = Halves(sa.a, sb.a);
  __m256i ma = Halves(sa.ma, sb.ma);
  __m256i bLo = Halves(sa.b, sb.b);
  __m256i bHi = Halves(sa.b + 4, sb.b + 4);
  __m256i mbLo = Halves(sa.mb, sb.mb);
  __m256i mbHi = Halves(sa.mb + 4, sb.mb + 4);
  __m256i previousOther = Pair(sa.previousOther, sb.previousOther);
  __m256i previousOutput = Pair(*ra.previousOutput, *rb.previousOutput);
  const __m256i zero = _mm256_setzero_si256();
  for (int32_t i = 0; i < count; ++i) {
    const __m256i other = Pair(ra.others[i], rb.others[i]);
    const __m256i value = Pair(ra.values[i], rb.values[i]);
    // Predict: the other input, smoothed, enters the b window.
    const __m256i b0 = _mm256_sub_epi32(other, Smooth(previousOther));
    previousOther = other;
    bHi = _mm256_srli_si256(bLo, 12);
    bLo = Push(b0, _mm256_sub_epi32(b0, bLo), bLo);
    const __m256i sumB = _mm256_add_epi32(PairSums(bLo, mbLo), _mm256_mul_epu32(bHi, mbHi));
    const __m256i predA = HorizontalSum(PairSums(a, ma));
    const __m256i prediction =
        _mm256_srai_epi32(_mm256_add_epi32(predA, _mm256_srai_epi32(HorizontalSum(sumB), 1)), 10);
    // The stage value and the residual.
    const __m256i y = _mm256_sub_epi32(value, Smooth(previousOutput));
    previousOutput = value;
    const __m256i x = _mm256_sub_epi32(y, prediction);
    ra.out[i] = _mm256_cvtsi256_si32(x);
    rb.out[i] = _mm_cvtsi128_si32(_mm256_extracti128_si256(x, 1));
    // Update.
    const __m256i xs = _mm256_shuffle_epi32(x, _MM_SHUFFLE(0, 0, 0, 0));
    const __m256i n = _mm256_srai_epi32(xs, 31);
    const __m256i zeroX = _mm256_cmpeq_epi32(xs, zero);
    ma = _mm256_sub_epi32(ma, Directed(SignTerms(a), n, zeroX));
    mbLo = _mm256_sub_epi32(mbLo, Directed(SignTerms(bLo), n, zeroX));
    mbHi = _mm256_sub_epi32(mbHi, Directed(SignTerms(bHi), n, zeroX));
    a = Push(y, _mm256_sub_epi32(y, a), a);
  }
  StoreHalves(sa.a, sb.a, a);
  StoreHalves(sa.ma, sb.ma, ma);
  StoreHalves(sa.b, sb.b, bLo);
  StoreHalves(sa.b + 4, sb.b + 4, bHi);
  StoreHalves(sa.mb, sb.mb, mbLo);
  StoreHalves(sa.mb + 4, sb.mb + 4, mbHi);
  sa.previousOther = _mm256_cvtsi256_si32(previousOther);
  sb.previousOther = _mm_cvtsi128_si32(_mm256_extracti128_si256(previousOther, 1));
  *ra.previousOutput = _mm256_cvtsi256_si32(previousOutput);
  *rb.previousOutput = _mm_cvtsi128_si32(_mm256_extracti128_si256(previousOutput, 1));
}

}  // namespace ape

#else

namespace ape {
bool StagePairAvx2Built() { return false; }
void StagePairAvx2(const StageRun&, const StageRun&, int32_t) {}
}  // namespace ape

#endif
