#pragma once
#include <cstdint>

#include "ape/container/owner.h"

namespace ape {

// Bits of ApeFileInfo::formatFlags.
namespace FormatFlag {
enum : int32_t {
  EightBit = 0x0001,
  Crc = 0x0002,
  ExtraHeaderValue = 0x0004,
  TwentyFourBit = 0x0008,
  HasSeekElementCount = 0x0010,
  CreateWavHeader = 0x0020,
};
}  // namespace FormatFlag

// On-disk records, little-endian. They are laid out without padding.
struct ApeDescriptor {
  char magic[4];             // "MAC "
  uint16_t version;          // 3980 or later
  uint16_t reserved;
  uint32_t descriptorBytes;  // 52
  uint32_t headerBytes;      // 24
  uint32_t seekTableBytes;
  uint32_t wavHeaderBytes;
  uint32_t frameDataBytes;
  uint32_t frameDataBytesHigh;
  uint32_t wavTerminatingBytes;
  uint8_t md5[16];
};
// Fails the build if a changed field or padding moves the layout: 4 + 2 * 2 + 7 * 4 + 16 = 52.
static_assert(sizeof(ApeDescriptor) == 52);

struct ApeHeader {
  uint16_t compressionLevel;
  uint16_t formatFlags;
  uint32_t blocksPerFrame;
  uint32_t finalFrameBlocks;
  uint32_t totalFrames;
  uint16_t bitsPerSample;
  uint16_t channels;
  uint32_t sampleRate;
};
static_assert(sizeof(ApeHeader) == 24);

struct LegacyApeHeader {
  char magic[4];  // "MAC "
  uint16_t version;
  uint16_t compressionLevel;
  uint16_t formatFlags;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t wavHeaderBytes;
  uint32_t wavTerminatingBytes;
  uint32_t totalFrames;
  uint32_t finalFrameBlocks;
};
static_assert(sizeof(LegacyApeHeader) == 32);

// Every value parsed from an APE header, with the seek tables and the stored
// WAV header. Counts of blocks and bytes of the whole file, and the length,
// are 64-bit: files of any size.
struct ApeFileInfo {
  int32_t version = 0;
  int32_t compressionLevel = 0;
  int32_t formatFlags = 0;
  int32_t totalFrames = 0;
  int32_t blocksPerFrame = 0;
  int32_t finalFrameBlocks = 0;
  int32_t channels = 0;
  int32_t sampleRate = 0;
  int32_t bitsPerSample = 0;
  int32_t bytesPerSample = 0;
  int32_t blockAlign = 0;
  int32_t wavHeaderBytes = 0;
  int64_t wavDataBytes = 0;
  int32_t wavTerminatingBytes = 0;
  int64_t wavTotalBytes = 0;
  int64_t apeTotalBytes = 0;
  int64_t totalBlocks = 0;
  int64_t lengthMs = 0;
  int32_t averageBitrate = 0;
  int32_t decompressedBitrate = 0;
  int32_t junkHeaderBytes = 0;
  int32_t seekTableElements = 0;
  // Each frame's offset from the "MAC " magic, with the wraps of files past
  // 4 GiB put back (seek_offsets.h).
  Owner<uint64_t> seekByteTable;
  // Filled only for versions up to 3800.
  Owner<uint8_t> seekBitTable;
  // Left empty when the CreateWavHeader flag is set.
  Owner<uint8_t> wavHeaderData;
  // Filled only for versions from 3980 on.
  Owner<ApeDescriptor> descriptor;
};

}  // namespace ape
