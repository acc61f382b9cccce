#pragma once
#include <cstdint>

#include "ape/container/wave_format.h"

namespace ape {

// Writes one block of interleaved little-endian PCM at `output` and folds
// every written byte into the running CRC. For two channels x is the mid and
// y the side value; for one channel x is the sample and y is ignored.
// Returns false (and writes nothing) when a 16-bit stereo channel value does
// not fit in 16 bits: the block has failed. Other layouts truncate, and an
// unsupported layout writes nothing; both return true.
bool ReconstructBlock(int32_t x, int32_t y, const WaveFormatEx& format, uint8_t* output,
                      uint32_t* crc);

// ReconstructBlock for a run of `count` blocks at `output`, without the CRC:
// the caller folds the written bytes (Crc32Update) while they are still in
// cache. Returns the number of blocks written; fewer than `count` when a
// 16-bit stereo block fails, and nothing of that block is written. y is
// only read for two channels.
int32_t ReconstructBlocks(const int32_t* x, const int32_t* y, int32_t count,
                          const WaveFormatEx& format, uint8_t* output);

// The frame check value of a finished running CRC: the CRC-32 of the bytes
// shifted right by one bit.
inline uint32_t FrameCheckValue(uint32_t crc) { return (crc ^ 0xFFFFFFFFu) >> 1; }

}  // namespace ape
