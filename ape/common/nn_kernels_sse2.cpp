// SSE2 forms of the NN filter kernels: eight 16-bit lanes per register.
// pmaddwd multiplies signed words and adds adjacent pairs into 32-bit lanes;
// its one overflow case, (-32768)^2 * 2 = 2^31, wraps to 0x80000000, which
// is that sum modulo 2^32, so every lane and the final sum agree with the
// scalar form's 32-bit wrap-around. paddw/psubw wrap modulo 2^16 as the
// scalar weights do. All loads are unaligned: the history windows move one
// element at a time.
#include "ape/common/nn_kernels.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>

namespace ape {
namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

int32_t DotProductSse2(const int16_t* a, const int16_t* b, int32_t n) {
  __m128i sum0 = _mm_setzero_si128();
  __m128i sum1 = _mm_setzero_si128();
  for (int32_t i = 0; i < n; i += 16) {
    sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(Load(a + i), Load(b + i)));
    sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(Load(a + i + 8), Load(b + i + 8)));
  }
  __m128i sum = _mm_add_epi32(sum0, sum1);
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}

void AdaptWeightsSse2(int16_t* w, const int16_t* a, int32_t direction, int32_t n) {
  if (direction < 0) {
    for (int32_t i = 0; i < n; i += 16) {
      Store(w + i, _mm_add_epi16(Load(w + i), Load(a + i)));
      Store(w + i + 8, _mm_add_epi16(Load(w + i + 8), Load(a + i + 8)));
    }
  } else if (direction > 0) {
    for (int32_t i = 0; i < n; i += 16) {
      Store(w + i, _mm_sub_epi16(Load(w + i), Load(a + i)));
      Store(w + i + 8, _mm_sub_epi16(Load(w + i + 8), Load(a + i + 8)));
    }
  }
}

inline int32_t HorizontalSum(__m128i sum) {
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return _mm_cvtsi128_si32(sum);
}

// The update as one multiply and add: a times -sign(direction) is a, -a or 0
// modulo 2^16 (pmullw keeps the low half: -32768 * -1 gives -32768).
template <int32_t M>
void FilterGroupSse2(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t n,
                     int32_t* dots) {
  __m128i sign[M];
  __m128i sum[M];
  for (int32_t s = 0; s < M; ++s) {
    sign[s] = _mm_set1_epi16(static_cast<int16_t>((directions[s] < 0) - (directions[s] > 0)));
    sum[s] = _mm_setzero_si128();
  }
  for (int32_t i = 0; i < n; i += 8) {
    __m128i weights = Load(w + i);
    for (int32_t s = 0; s < M; ++s) {
      sum[s] = _mm_add_epi32(sum[s], _mm_madd_epi16(Load(a + s + i), weights));
      weights = _mm_add_epi16(weights, _mm_mullo_epi16(Load(adapt + s + i), sign[s]));
    }
    Store(w + i, weights);
  }
  for (int32_t s = 0; s < M; ++s) dots[s] = HorizontalSum(sum[s]);
}

void FilterGroupSse2(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t m,
                     int32_t n, int32_t* dots) {
  switch (m) {
    case 4: FilterGroupSse2<4>(w, a, adapt, directions, n, dots); break;
    case 3: FilterGroupSse2<3>(w, a, adapt, directions, n, dots); break;
    case 2: FilterGroupSse2<2>(w, a, adapt, directions, n, dots); break;
    default:
      for (int32_t s = 0; s < m; ++s) FilterGroupSse2<1>(w, a + s, adapt + s, directions + s, n, dots + s);
      break;
  }
}
static_assert(kNnGroupSteps == 4, "FilterGroupSse2 has forms for 1 to 4 steps");

int32_t AdaptDotSse2(int16_t* w, const int16_t* adapt, int32_t direction, const int16_t* a, int32_t n) {
  const __m128i sign = _mm_set1_epi16(static_cast<int16_t>((direction < 0) - (direction > 0)));
  __m128i sum0 = _mm_setzero_si128();
  __m128i sum1 = _mm_setzero_si128();
  for (int32_t i = 0; i < n; i += 16) {
    const __m128i w0 = _mm_add_epi16(Load(w + i), _mm_mullo_epi16(Load(adapt + i), sign));
    const __m128i w1 = _mm_add_epi16(Load(w + i + 8), _mm_mullo_epi16(Load(adapt + i + 8), sign));
    Store(w + i, w0);
    Store(w + i + 8, w1);
    sum0 = _mm_add_epi32(sum0, _mm_madd_epi16(Load(a + i), w0));
    sum1 = _mm_add_epi32(sum1, _mm_madd_epi16(Load(a + i + 8), w1));
  }
  return HorizontalSum(_mm_add_epi32(sum0, sum1));
}

const NnKernels kSse2{"sse2", DotProductSse2, AdaptWeightsSse2, FilterGroupSse2, AdaptDotSse2};

}  // namespace

const NnKernels* Sse2NnKernels() { return &kSse2; }

}  // namespace ape

#else

namespace ape {
const NnKernels* Sse2NnKernels() { return nullptr; }
}  // namespace ape

#endif
