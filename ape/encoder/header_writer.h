#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ape {

// Everything an APE header records about a finished stream.
struct StreamLayout {
  int32_t version = 3990;
  int32_t compressionLevel = 2000;
  int32_t channels = 2;
  int32_t sampleRate = 44100;
  int32_t bitsPerSample = 16;
  int32_t blocksPerFrame = 0;
  int32_t totalFrames = 0;
  int32_t finalFrameBlocks = 0;
  bool createWavHeader = false;  // no stored header: a canonical one stands in
  uint32_t wavHeaderBytes = 0;   // stored header bytes (0 when createWavHeader)
  uint32_t wavTerminatingBytes = 0;
  uint64_t frameDataBytes = 0;
};

// Versions 3980 on use the descriptor layout; older ones the 32-byte header.
inline bool UsesDescriptorLayout(int32_t version) { return version >= 3980; }

// Blocks per frame: stored in the header from 3980 on (we use the older
// layout's value there too); fixed by the version before.
int32_t DefaultBlocksPerFrame(int32_t version);

// Bytes from the "MAC " magic to the first frame.
uint32_t HeaderBytes(const StreamLayout& layout);

// The bytes before the frame data: header, seek table and stored WAV header
// (wavHeader holds layout.wavHeaderBytes bytes). framePositions are the
// frames' offsets in the frame data; the seek table stores them counted
// from the magic, modulo 2^32 past 4 GiB (readers put the wraps back, since
// frames follow one another).
std::vector<uint8_t> BuildHeader(const StreamLayout& layout, const std::vector<uint64_t>& framePositions,
                                 const uint8_t* wavHeader);

}  // namespace ape
