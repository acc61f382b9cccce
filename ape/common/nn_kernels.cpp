// Chooses the kernel form once per process from the processor test.
#include "ape/common/nn_kernels.h"

#include "ape/common/cpu.h"

namespace ape {

const NnKernels& ChooseNnKernels(bool useSimd, bool hasSse2, bool hasAvx2) {
  if (!useSimd) return ScalarNnKernels();
  if (hasAvx2 && Avx2NnKernels() != nullptr) return *Avx2NnKernels();
  if (hasSse2 && Sse2NnKernels() != nullptr) return *Sse2NnKernels();
  return ScalarNnKernels();
}

const NnKernels& SelectNnKernels(bool useSimd) {
  if (!useSimd) return ScalarNnKernels();
  // Thread-safe one-time initialisation; the processor does not change.
  static const NnKernels& best = ChooseNnKernels(true, HasSse2(), HasAvx2());
  return best;
}

}  // namespace ape
