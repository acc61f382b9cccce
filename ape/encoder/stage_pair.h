#pragma once
// The 3950 stage of the two channels of a stereo run at once. When
// encoding, both channels' inputs are known beforehand, so their stages do
// not wait for each other: the AVX2 form keeps one channel in each 128-bit
// half of the registers and steps both with one instruction stream, half
// the instructions of two Stage3950 stepped in turn. Results are those of
// two Stage3950Scalar.
#include <cstdint>

#include "ape/common/predictor_stage_3950.h"

namespace ape {

// One channel's run: its stage state and smoothed previous output (both
// carried over), its values and the other inputs, and where its residuals
// go.
struct StageRun {
  Stage3950State* state;
  int32_t* previousOutput;
  const int32_t* values;
  const int32_t* others;
  int32_t* out;
};

// True when StagePairAvx2 may be called (built with it, and the processor
// test says AVX2 is usable). Tested once.
bool StagePairAvx2Usable();
void StagePairAvx2(const StageRun& a, const StageRun& b, int32_t count);

}  // namespace ape
