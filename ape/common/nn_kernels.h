#pragma once
#include <cstdint>

namespace ape {

// The two 16-bit kernels of the NN filter. n is a multiple of 16. Every form
// (scalar, SIMD) gives exactly the scalar results, wrap-around included.
//   DotProduct: sum of a[i] * b[i], 32-bit wrap-around accumulation.
//   AdaptWeights: direction < 0: w[i] += a[i]; > 0: w[i] -= a[i]; 0: none;
//                 16-bit wrap-around.
//   FilterGroup: m consecutive filter steps (1 <= m <= kNnGroupSteps) over
//                the same n taps, step s reading its windows at a + s and
//                adapt + s: dots[s] = DotProduct(a + s, w, n), then
//                AdaptWeights(w, adapt + s, directions[s], n). One pass over
//                the weights serves all m steps, so each weight is loaded
//                and stored once per group instead of once per step.
//   AdaptDot: AdaptWeights(w, adapt, direction, n), then DotProduct(a, w, n),
//                in one pass: the encoder's filters apply a step's update
//                in the pass of the next step's prediction.
inline constexpr int32_t kNnGroupSteps = 4;
struct NnKernels {
  const char* name;
  int32_t (*dotProduct)(const int16_t* a, const int16_t* b, int32_t n);
  void (*adaptWeights)(int16_t* w, const int16_t* a, int32_t direction, int32_t n);
  void (*filterGroup)(int16_t* w, const int16_t* a, const int16_t* adapt, const int32_t* directions, int32_t m,
                      int32_t n, int32_t* dots);
  int32_t (*adaptDot)(int16_t* w, const int16_t* adapt, int32_t direction, const int16_t* a, int32_t n);
};

const NnKernels& ScalarNnKernels();

// The SIMD forms, or nullptr when this build has no such form (not an x86
// target, or a compiler that cannot emit the instruction set). Whether the
// processor runs them is a separate test (HasSse2, HasAvx2 in cpu.h).
const NnKernels* Sse2NnKernels();
const NnKernels* Avx2NnKernels();

// The choice behind SelectNnKernels, from the processor's capabilities: the
// widest form that is built and supported, the scalar form without useSimd.
const NnKernels& ChooseNnKernels(bool useSimd, bool hasSse2, bool hasAvx2);

// The fastest form this processor supports (chosen once), or the scalar form
// when useSimd is false.
const NnKernels& SelectNnKernels(bool useSimd);

}  // namespace ape
