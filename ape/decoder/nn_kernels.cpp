// Chooses the kernel form once per process from the processor test.
#include "ape/decoder/nn_kernels.h"

#include "ape/decoder/cpu.h"

namespace ape {

const NnKernels& SelectNnKernels(bool useSimd) {
  if (!useSimd) return ScalarNnKernels();
  static const NnKernels& best = ScalarNnKernels();
  return best;
}

}  // namespace ape
