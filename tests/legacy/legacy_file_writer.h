#pragma once
// Test-side writer of whole files in the older layout (32-byte header, seek
// byte and bit tables, stored WAV header), with frames in the layout of
// their version: frame header and check value, level-4000 delay pairs,
// predicted residual arrays in the version's coding.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace legacy_test {

struct LegacyFileOptions {
  int32_t version = 3800;
  int32_t level = 2000;
  int32_t channels = 2;
  int32_t bits = 16;
  int32_t sampleRate = 44100;
  bool crc = true;               // frames carry a CRC rather than a sum
  bool createWavHeader = false;  // no stored WAV header
  bool seekCountField = false;   // store the seek element count
  bool extraHeaderValue = false;
  // Above 3820 with a CRC: give every frame a FrameCode word, also when no
  // code applies (otherwise only frames with codes get one).
  bool alwaysCodeWord = false;
  // Interleaved samples; 8-bit samples as unsigned byte values 0..255.
  std::vector<int32_t> samples;
  std::vector<uint8_t> terminating;  // WAV bytes after the data chunk
};

struct LegacyFile {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> pcm;  // what a decoder must deliver
  int32_t blocksPerFrame = 0;
  int32_t totalFrames = 0;
  int32_t blockAlign = 0;
  // File offset of each frame's first byte (and one past the last frame).
  std::vector<uint32_t> frameOffsets;
};

int32_t BlocksPerFrameFor(int32_t version, int32_t level);
LegacyFile BuildLegacyFile(const LegacyFileOptions& opts);

// The standard CRC-32 of a byte range, computed bit by bit.
uint32_t Crc32(const uint8_t* data, size_t size);

}  // namespace legacy_test
