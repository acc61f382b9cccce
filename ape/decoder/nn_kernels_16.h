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

}  // namespace ape
#endif
