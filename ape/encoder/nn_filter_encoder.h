#pragma once
#include <cstdint>

#include "ape/common/nn_kernels.h"
#include "ape/common/roll_buffer.h"

namespace ape {

// The compress direction of NnFilter: given the value NnFilter::Decompress
// must return, gives the input it has to be fed. Both directions predict
// from the same saturated output history and adapt the same weights, so a
// filter pair stepped in lock-step stays identical.
class NnFilterEncoder final {
 public:
  // ok is false for an order that is not a positive multiple of 16, a shift
  // outside 1..31, or when memory runs out.
  NnFilterEncoder(bool* ok, int32_t order, int32_t shift, int32_t version);

  NnFilterEncoder(const NnFilterEncoder&) = delete;
  NnFilterEncoder& operator=(const NnFilterEncoder&) = delete;

  int32_t Compress(int32_t output);
  // Compress of each value of a run, in place.
  void CompressRun(int32_t* values, int32_t count);
  // CompressRun of two filters of the same shape (the two channels' filters
  // of one level), stepped in turn so that their work overlaps.
  static void CompressRunPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb, int32_t count);
  void Reset();

 private:
  template <bool kNewRule>
  void Run(int32_t* values, int32_t count);
  template <bool kNewRule>
  void RunLagged(int32_t* values, int32_t count);
  template <bool kNewRule>
  static void RunLaggedPair(NnFilterEncoder& a, int32_t* va, NnFilterEncoder& b, int32_t* vb, int32_t count);

  int32_t order_ = 0;
  int32_t shift_ = 0;
  bool newRule_ = false;
  int32_t runningAverage_ = 0;
  const NnKernels* kernels_ = nullptr;
  RollBuffer input_;
  RollBuffer adapt_;
  Owner<int16_t> weights_;
};

}  // namespace ape
