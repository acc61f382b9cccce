#pragma once
#include <cstdint>

namespace ape {

// Seek tables hold each frame's offset (from the "MAC " magic) in 32 bits,
// so in a file past 4 GiB they wrap. Frames follow one another, which puts
// the wraps back: an entry counts as the smallest offset at or after the
// last entry taken that has its stored low 32 bits, when that offset is at
// most `maxFrameBytes` further on. Any other entry is damage (it goes
// backwards, or further than a frame reaches): it keeps the 4 GiB span of
// the entry taken before it, which in a file below 4 GiB is the entry as
// stored, and the entries after it are judged from the last one taken. A
// damaged entry's frame then fails where it is read, as it always did.
// `entries` hold the stored values and receive the offsets.
void ReconstructSeekOffsets(uint64_t* entries, uint32_t count, int64_t maxFrameBytes);

// The most bytes a frame of `blocksPerFrame` blocks of `blockAlign` bytes
// takes: coded noise stays well below twice its PCM.
int64_t MaxFrameBytes(int64_t blocksPerFrame, int64_t blockAlign);

}  // namespace ape
