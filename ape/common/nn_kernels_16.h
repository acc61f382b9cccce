#pragma once
// The NN filter kernels for 16 taps, inline so that the filters of that
// order (levels 2000 and 5000) need no call per value: two SSE2 registers
// hold all the taps (SSE2 is part of every x86-64 processor). The results
// are the scalar kernels' (see nn_kernels_sse2.cpp for why they agree);
// without SSE2 the kernels of the selected form are called instead.
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define APE_NN_KERNELS_16 1
#include <emmintrin.h>

namespace ape {

inline int32_t DotProduct16(const int16_t* a, const int16_t* b) {
  const auto* va = reinterpret_cast<const __m128i*>(a);
  const auto* vb = reinterpret_cast<const __m128i*>(b);
  __m128i sum = _mm_add_epi32(_mm_madd_epi16(_mm_loadu_si128(va), _mm_loadu_si128(vb)),
                              _mm_madd_epi16(_mm_loadu_si128(va + 1), _mm_loadu_si128(vb + 1)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}

inline void AdaptWeights16(int16_t* w, const int16_t* a, int32_t direction) {
  auto* vw = reinterpret_cast<__m128i*>(w);
  const auto* va = reinterpret_cast<const __m128i*>(a);
  if (direction < 0) {
    _mm_storeu_si128(vw, _mm_add_epi16(_mm_loadu_si128(vw), _mm_loadu_si128(va)));
    _mm_storeu_si128(vw + 1, _mm_add_epi16(_mm_loadu_si128(vw + 1), _mm_loadu_si128(va + 1)));
  } else if (direction > 0) {
    _mm_storeu_si128(vw, _mm_sub_epi16(_mm_loadu_si128(vw), _mm_loadu_si128(va)));
    _mm_storeu_si128(vw + 1, _mm_sub_epi16(_mm_loadu_si128(vw + 1), _mm_loadu_si128(va + 1)));
  }
}

// The last 16 taps of a filter held in registers while the filter runs:
// their weights, and the two history windows just below the current
// position as they are in memory (outputs, and sign terms with their decays
// so far). Each step moves the windows on in registers, so the next step's
// dot product does not wait for the stores of this one.
class NnTail16 {
 public:
  NnTail16(const int16_t* weights, const int16_t* input, const int16_t* adapt)
      : w0_(Load(weights)),
        w1_(Load(weights + 8)),
        in0_(Load(input - 16)),
        in1_(Load(input - 8)),
        ad0_(Load(adapt - 16)),
        ad1_(Load(adapt - 8)) {}

  void Save(int16_t* weights) const {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights), w0_);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(weights + 8), w1_);
  }

  int32_t Dot() const {
    __m128i sum = _mm_add_epi32(_mm_madd_epi16(in0_, w0_), _mm_madd_epi16(in1_, w1_));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(sum);
  }

  // AdaptWeights16 on the held weights and window: a times -sign(direction)
  // is a, -a or 0 modulo 2^16.
  void Adapt(int32_t direction) {
    const __m128i sign = _mm_set1_epi16(static_cast<int16_t>((direction < 0) - (direction > 0)));
    w0_ = _mm_add_epi16(w0_, _mm_mullo_epi16(ad0_, sign));
    w1_ = _mm_add_epi16(w1_, _mm_mullo_epi16(ad1_, sign));
  }

  // The step that stored `input` and `term` at the current position: both
  // windows move on by one, and the sign terms that step decayed (at -1
  // and -2 from it under the newer rule, at -4 under the older, and at -8)
  // are halved, lanes 14, 13, 11 and 7 of the moved window.
  template <bool kNewRule>
  void Push(int16_t input, int16_t term) {
    in0_ = _mm_or_si128(_mm_srli_si128(in0_, 2), _mm_slli_si128(in1_, 14));
    in1_ = _mm_insert_epi16(_mm_srli_si128(in1_, 2), input, 7);
    const __m128i a0 = _mm_or_si128(_mm_srli_si128(ad0_, 2), _mm_slli_si128(ad1_, 14));
    const __m128i a1 = _mm_insert_epi16(_mm_srli_si128(ad1_, 2), term, 7);
    const __m128i low = _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
    const __m128i high = kNewRule ? _mm_set_epi16(0, -1, -1, 0, 0, 0, 0, 0) : _mm_set_epi16(0, 0, 0, 0, -1, 0, 0, 0);
    ad0_ = Halve(a0, low);
    ad1_ = Halve(a1, high);
  }

 private:
  static __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static __m128i Halve(__m128i v, __m128i lanes) {
    return _mm_or_si128(_mm_andnot_si128(lanes, v), _mm_and_si128(lanes, _mm_srai_epi16(v, 1)));
  }

  __m128i w0_, w1_, in0_, in1_, ad0_, ad1_;
};

}  // namespace ape
#endif
