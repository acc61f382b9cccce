// Scalar forms of the NN filter kernels, in blocks of 16 elements. Sums wrap
// modulo 2^32 and weights modulo 2^16, which every other form must match.
#include "ape/common/nn_kernels.h"

namespace ape {
namespace {
int32_t DotProductScalar(const int16_t* a, const int16_t* b, int32_t n) {
  uint32_t sum = 0;
  // Whole blocks are read, so an n that is not a multiple of 16 would run past both arrays.
  for (int32_t i = 0; i < n; i += 16) {
    for (int32_t j = 0; j < 16; ++j) {
      // One product always fits in 32 signed bits, but two of -32768 * -32768 add up to 2^31,
      // which does not. The unsigned sum wraps where a signed one would be undefined.
      sum += static_cast<uint32_t>(static_cast<int32_t>(a[i + j]) * static_cast<int32_t>(b[i + j]));
    }
  }
  return static_cast<int32_t>(sum);
}

void AdaptWeightsScalar(int16_t* w, const int16_t* a, int32_t direction, int32_t n) {
  if (direction < 0) {
    // The sum is formed as int and then cut to 16 bits: 32767 + 1 becomes -32768.
    for (int32_t i = 0; i < n; ++i) w[i] = static_cast<int16_t>(w[i] + a[i]);
  } else if (direction > 0) {
    for (int32_t i = 0; i < n; ++i) w[i] = static_cast<int16_t>(w[i] - a[i]);
  }
}

void FilterGroupScalar(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t m,
                       int32_t n, int32_t* dots) {
  for (int32_t s = 0; s < m; ++s) {
    // Each step's product is taken before its own update, so the next step sees the changed
    // weights.
    dots[s] = DotProductScalar(a + s, w, n);
    AdaptWeightsScalar(w, adapt + s, directions[s], n);
  }
}

int32_t AdaptDotScalar(int16_t* w, const int16_t* adapt, int32_t direction, const int16_t* a, int32_t n) {
  AdaptWeightsScalar(w, adapt, direction, n);
  return DotProductScalar(a, w, n);
}

const NnKernels kScalar{"scalar", DotProductScalar, AdaptWeightsScalar, FilterGroupScalar, AdaptDotScalar};
}  // namespace

const NnKernels& ScalarNnKernels() { return kScalar; }

}  // namespace ape
