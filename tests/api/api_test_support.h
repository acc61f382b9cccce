#pragma once
// Sources for the decoder's callbacks over bytes in memory, and files made
// for the API tests.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/ape.h"

namespace ape::test {

// Bytes handed out through ape_io: seekable, or a stream read in order in
// pieces of at most `piece` bytes.
struct MemorySource {
  std::vector<uint8_t> bytes;
  size_t position = 0;
  size_t piece = SIZE_MAX;
  bool failReads = false;  // every read fails
  static ape_io Seekable();
  static ape_io Stream();
};

// A file of the current format with a stored WAV header of 46 bytes (an
// extensible fmt chunk would not do: a plain one with cbSize), the given
// trailing bytes, and an APE tag after them.
struct MadeFile {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> wavHeader;
  std::vector<uint8_t> trailer;
  int32_t blocksPerFrame = 0;
  int32_t frames = 0;
  int32_t blockAlign = 0;
  std::vector<uint32_t> frameOffsets;  // of each frame, and the end of the last
};

MadeFile MakeCurrentFile(int32_t bits, int32_t channels, int32_t blocks, int32_t blocksPerFrame,
                         bool withTag = true);
MadeFile MakeLegacyFile(int32_t version, int32_t level, int32_t blocks);

// An APE tag of version 2000 with header and footer, written by hand.
struct TagItem {
  std::string name;
  std::string value;
  uint32_t flags = 0;  // as stored: bit 0 read-only, bits 1-2 the type
};
std::vector<uint8_t> ApeTagBytes(const std::vector<TagItem>& items);
// An ID3v1.1 tag.
std::vector<uint8_t> Id3v1Bytes(const std::string& title, const std::string& artist, int track, int genre);

// Flips a bit in the middle of frame `frame`.
void DamageFrame(MadeFile* file, int32_t frame);

// Reads the decoder to its end in calls of `chunk` blocks.
std::vector<uint8_t> ReadAll(ape_decoder* decoder, size_t chunk, int64_t* lastResult = nullptr);

}  // namespace ape::test
