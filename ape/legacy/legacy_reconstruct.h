#pragma once
#include <cstdint>

#include "ape/container/wave_format.h"

namespace ape {

// Turns a whole decoded frame (X and, for two channels, Y; one entry per
// block) into interleaved little-endian PCM at `output` and sets *crc to the
// CRC-32 of exactly the bytes written (0 when nothing is written). 16-bit
// values out of range are truncated, never refused; 8-bit samples carry the
// 128 offset only from version 3831. A single channel of a depth other than
// 8 or 24 bits is written as 16-bit samples; two channels of another depth,
// or another channel count, write nothing. Returns 0.
int32_t ReconstructLegacyFrame(const int32_t* x, const int32_t* y, int32_t blocks,
                               const WaveFormatEx& format, uint8_t* output, uint32_t* crc,
                               int32_t version);

}  // namespace ape
