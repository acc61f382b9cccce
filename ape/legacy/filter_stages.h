#pragma once
#include <cstdint>

namespace ape {

// Delay-line stages shared by the high and extra-high cascades. Each writes
// dst[0 .. count-1] from src; src and dst are different arrays. A delay of
// zero, or one not smaller than the stage's start, makes the stage a plain
// copy (valid streams never carry the latter).

// Copies the first d values; dst[i] = src[i] + ((dst[i-d] * m) >> 12), m from
// 0, adapted by rule X (src[i], dst[i-d]) with `step`.
void DelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t delay, int32_t step);

// Copies all when d is 0 or count <= 64; else copies 64 values and adds
// (sign +1) or subtracts (sign -1) dst[i-d] >> 3.
void ShiftStage(const int32_t* src, int32_t* dst, int32_t count, int32_t delay, int32_t sign);

// Copies all when d is 0 or count <= 32; else copies 32 values and adds or
// subtracts (dst[i-d] * m) >> 12, m from 512 adapted by rule X with step
// 8 * sign.
void AdaptiveDelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t delay,
                        int32_t sign);

// Copies all when either delay is 0 or count <= 64; else copies 64 values and
// dst[i] = src[i] + ((dst[i-d1] * m1) >> 9) - ((dst[i-d2] * m2) >> 9).
void TwoDelayStage(const int32_t* src, int32_t* dst, int32_t count, int32_t d1, int32_t d2);

}  // namespace ape
