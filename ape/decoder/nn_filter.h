#pragma once
#include <cstdint>

#include "ape/common/nn_kernels.h"
#include "ape/common/roll_buffer.h"
#include "ape/container/owner.h"

namespace ape {

// A sign-sign LMS stage with 16-bit weights: adds to each input the
// prediction from the last `order` outputs and adapts the weights from the
// signs of those outputs. From version 3980 the sign terms scale with the
// output's size against a running average; before, they are a flat +-4.
class NnFilter final {
 public:
  // errorCode is set to 0, or to -1 for an order that is not a positive
  // multiple of 16 and to ErrorCode::InsufficientMemory when allocation
  // fails; a filter that reported an error must not be used.
  NnFilter(int32_t* errorCode, int32_t order, int32_t shift, int32_t version);

  NnFilter(const NnFilter&) = delete;
  NnFilter& operator=(const NnFilter&) = delete;

  int32_t Decompress(int32_t x);
  // Decompress of each value of a run, in place.
  void DecompressRun(int32_t* values, int32_t count);
  // DecompressRun of two filters (the two channels' filters of one level),
  // stepped in turn so that their work overlaps.
  static void DecompressRunPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count);
  void Reset();

  // The newer rule's sign term of an output: +-32, +-16 or +-8 by its size
  // against the running average (negative for a positive output), 0 for 0.
  static int16_t NewRuleSignTerm(int32_t out, int32_t runningAverage);

  int32_t Order() const { return order_; }
  int32_t Shift() const { return shift_; }
  int32_t Version() const { return version_; }
  int32_t RunningAverage() const { return runningAverage_; }
  const int16_t* Weights() const { return weights_.Get(); }
  // The newest stored output and sign term (offset -1 after a Decompress).
  int16_t Input(int32_t offset) const { return input_[offset]; }
  int16_t Adapt(int32_t offset) const { return adapt_[offset]; }

 private:
  template <bool kNewRule>
  void Run(int32_t* values, int32_t count);
  template <bool kNewRule>
  void RunGrouped(int32_t* values, int32_t count);
  template <bool kNewRule>
  static void RunGroupedPair(NnFilter& a, int32_t* va, NnFilter& b, int32_t* vb, int32_t count);

  int32_t order_ = 0;
  int32_t shift_ = 0;
  int32_t version_ = 0;
  int32_t runningAverage_ = 0;
  const NnKernels* kernels_ = nullptr;
  RollBuffer input_;
  RollBuffer adapt_;
  Owner<int16_t> weights_;
};

}  // namespace ape
