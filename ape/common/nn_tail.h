#pragma once
// The last 16 taps of an NN filter as a filter run steps them: in SSE2
// registers where the build has SSE2 (NnTail16), else through the selected
// kernel form in memory. Shared by the decoder's and the encoder's filters.
#include <cstdint>

#include "ape/common/nn_kernels.h"
#include "ape/common/nn_kernels_16.h"

namespace ape {

#if defined(APE_NN_KERNELS_16)
using NnTail = NnTail16;
#else
// The last 16 taps through the selected form, in memory.
class NnTail {
 public:
  NnTail(const NnKernels& kernels, int16_t* weights, const int16_t* input, const int16_t* adapt)
      : kernels_(kernels), weights_(weights), input_(input), adapt_(adapt) {}
  void Save(int16_t*) const {}
  int32_t Dot() const { return kernels_.dotProduct(input_ - 16, weights_, 16); }
  void Adapt(int32_t direction) { kernels_.adaptWeights(weights_, adapt_ - 16, direction, 16); }
  template <bool kNewRule>
  void Push(int16_t, int16_t) {
    ++input_;
    ++adapt_;
  }

 private:
  const NnKernels& kernels_;
  int16_t* weights_;
  const int16_t* input_;
  const int16_t* adapt_;
};
#endif

inline NnTail MakeNnTail(const NnKernels& kernels, int16_t* tailWeights, const int16_t* input, const int16_t* adapt) {
#if defined(APE_NN_KERNELS_16)
  static_cast<void>(kernels);
  return NnTail(tailWeights, input, adapt);
#else
  return NnTail(kernels, tailWeights, input, adapt);
#endif
}

}  // namespace ape
