#pragma once
#include <cstdint>

namespace ape {

// Level 4000 ("extra high") cascades. The older ones take delay pairs stored
// in the frame: pairCount is the number of pairs minus one, first[k] and
// second[k] the values of pair k. `input` is overwritten.

// Below 3320: shift stages, then AntiPredictorHigh.
void ExtraHighAntiPredict(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                          const int32_t* first, const int32_t* second);
// 3320 to 3599: adaptive delay stages, then AntiPredictorHigh.
void ExtraHighAntiPredict3320(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second);
// 3600 to 3699: two-delay stages, then AntiPredictorHigh3600.
void ExtraHighAntiPredict3600(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second);
// 3700 to 3799: two-delay stages, then AntiPredictorHigh3700.
void ExtraHighAntiPredict3700(int32_t* input, int32_t* output, int32_t count, int32_t pairCount,
                              const int32_t* first, const int32_t* second);

// From 3800: a 128-weight (256 from 3830) sign-sign adaptive stage on the
// 16-bit NN kernels, with fixed stages around it. useMmx picks the SIMD
// kernels (same results). yieldInterval > 0 gives up the processor briefly
// every that many values. Returns false, leaving output undefined, when its
// working arrays cannot be allocated.
bool ExtraHighAntiPredict3800(int32_t* input, int32_t* output, int32_t count, bool useMmx,
                              int32_t yieldInterval, int32_t version);

}  // namespace ape
