#pragma once
// The kernel forms this build has and this processor runs, scalar first.
#include <vector>

#include "ape/common/cpu.h"
#include "ape/common/nn_kernels.h"

namespace ape::test {

inline std::vector<const NnKernels*> RunnableNnKernels() {
  std::vector<const NnKernels*> forms{&ScalarNnKernels()};
  if (Sse2NnKernels() != nullptr && HasSse2()) forms.push_back(Sse2NnKernels());
  if (Avx2NnKernels() != nullptr && HasAvx2()) forms.push_back(Avx2NnKernels());
  return forms;
}

}  // namespace ape::test
