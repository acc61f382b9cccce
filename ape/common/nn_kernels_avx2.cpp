// AVX2 forms of the NN filter kernels: sixteen 16-bit lanes per register, so
// one block of 16 taps is one multiply-add. This file alone is compiled for
// AVX2; it is only called after the processor test says AVX2 is usable.
// vpmaddwd wraps exactly as the SSE2 form does (see nn_kernels_sse2.cpp), so
// results equal the scalar form's. Loads are unaligned.
#include "ape/common/nn_kernels.h"

#if defined(__AVX2__)
#include <immintrin.h>

namespace ape {
namespace {

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

int32_t DotProductAvx2(const int16_t* a, const int16_t* b, int32_t n) {
  __m256i sum0 = _mm256_setzero_si256();
  __m256i sum1 = _mm256_setzero_si256();
  int32_t i = 0;
  // Two independent sums let one multiply-add start before the previous addition ends. As n is a
  // multiple of 16, at most one block remains: n = 48 takes one pass here and one block below.
  for (; i + 32 <= n; i += 32) {
    sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(Load(a + i), Load(b + i)));
    sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(Load(a + i + 16), Load(b + i + 16)));
  }
  if (i < n) sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(Load(a + i), Load(b + i)));
  const __m256i sum8 = _mm256_add_epi32(sum0, sum1);
  // Eight 32-bit lanes are added down to four, then two, then one. Addition modulo 2^32 gives the
  // same total in any order, so the lane layout does not affect the result.
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(sum8), _mm256_extracti128_si256(sum8, 1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}

// A direction of 0 takes neither branch, so the weights are not even rewritten.
void AdaptWeightsAvx2(int16_t* w, const int16_t* a, int32_t direction, int32_t n) {
  if (direction < 0) {
    for (int32_t i = 0; i < n; i += 16) Store(w + i, _mm256_add_epi16(Load(w + i), Load(a + i)));
  } else if (direction > 0) {
    for (int32_t i = 0; i < n; i += 16) Store(w + i, _mm256_sub_epi16(Load(w + i), Load(a + i)));
  }
}

inline int32_t HorizontalSum(__m256i v) {
  __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}

// vpsignw by -sign(direction) turns the update into one add: a, -a or 0
// (-(-32768) wraps to -32768, which adds as subtracting 32768 would).
template <int32_t M>
void FilterGroupAvx2(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t n,
                     int32_t* dots) {
  __m256i sign[M];
  __m256i sum[M];
  for (int32_t s = 0; s < M; ++s) {
    // A direction of -5 gives 1, 5 gives -1 and 0 gives 0; only the sign counts, not the size.
    sign[s] = _mm256_set1_epi16(static_cast<int16_t>((directions[s] < 0) - (directions[s] > 0)));
    sum[s] = _mm256_setzero_si256();
  }
  for (int32_t i = 0; i < n; i += 16) {
    __m256i weights = Load(w + i);
    for (int32_t s = 0; s < M; ++s) {
      // The product must come before the update: step s predicts with the weights left by steps 0
      // to s - 1. Finishing all steps on one block before the next is sound because an update only
      // touches its own lane, so no block of weights depends on another. With M = 2, a weight of
      // 10 and a first update of +3, step 0 multiplies by 10 and step 1 by 13.
      sum[s] = _mm256_add_epi32(sum[s], _mm256_madd_epi16(Load(a + s + i), weights));
      weights = _mm256_add_epi16(weights, _mm256_sign_epi16(Load(adapt + s + i), sign[s]));
    }
    Store(w + i, weights);
  }
  for (int32_t s = 0; s < M; ++s) dots[s] = HorizontalSum(sum[s]);
}

void FilterGroupAvx2(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t m,
                     int32_t n, int32_t* dots) {
  // The step count becomes a template argument, so the inner loops have a fixed length and the
  // sums can stay in registers.
  switch (m) {
    case 4: FilterGroupAvx2<4>(w, a, adapt, directions, n, dots); break;
    case 3: FilterGroupAvx2<3>(w, a, adapt, directions, n, dots); break;
    case 2: FilterGroupAvx2<2>(w, a, adapt, directions, n, dots); break;
    default:
      // Handles m = 1; for zero or less the loop does nothing and dots is left unwritten.
      for (int32_t s = 0; s < m; ++s) FilterGroupAvx2<1>(w, a + s, adapt + s, directions + s, n, dots + s);
      break;
  }
}
static_assert(kNnGroupSteps == 4, "FilterGroupAvx2 has forms for 1 to 4 steps");

// Here the update comes first and the sum uses the new weights, the reverse of the order within a
// FilterGroupAvx2 step.
int32_t AdaptDotAvx2(int16_t* w, const int16_t* adapt, int32_t direction, const int16_t* a, int32_t n) {
  const __m256i sign = _mm256_set1_epi16(static_cast<int16_t>((direction < 0) - (direction > 0)));
  __m256i sum0 = _mm256_setzero_si256();
  __m256i sum1 = _mm256_setzero_si256();
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    // The updated weights are kept in a register for both the store and the multiply-add, so the
    // sum need not reload what was just written.
    const __m256i w0 = _mm256_add_epi16(Load(w + i), _mm256_sign_epi16(Load(adapt + i), sign));
    const __m256i w1 = _mm256_add_epi16(Load(w + i + 16), _mm256_sign_epi16(Load(adapt + i + 16), sign));
    Store(w + i, w0);
    Store(w + i + 16, w1);
    sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(Load(a + i), w0));
    sum1 = _mm256_add_epi32(sum1, _mm256_madd_epi16(Load(a + i + 16), w1));
  }
  // The odd block of 16, when n is not a multiple of 32, needs the same update before its product.
  if (i < n) {
    const __m256i w0 = _mm256_add_epi16(Load(w + i), _mm256_sign_epi16(Load(adapt + i), sign));
    Store(w + i, w0);
    sum0 = _mm256_add_epi32(sum0, _mm256_madd_epi16(Load(a + i), w0));
  }
  return HorizontalSum(_mm256_add_epi32(sum0, sum1));
}

const NnKernels kAvx2{"avx2", DotProductAvx2, AdaptWeightsAvx2, FilterGroupAvx2, AdaptDotAvx2};

}  // namespace

// A non-null result says only that the form was built, not that the processor can run it.
const NnKernels* Avx2NnKernels() { return &kAvx2; }

}  // namespace ape

#else

namespace ape {
const NnKernels* Avx2NnKernels() { return nullptr; }
}  // namespace ape

#endif
