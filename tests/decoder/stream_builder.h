#pragma once
// Test fixtures: logical bit streams and small APE files made of hand-built
// frames, read back through MemoryFileIo.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ape::test {

// Builds the logical byte stream (bits MSB first) and turns it into file
// bytes, each group of four logical bytes stored as one little-endian word.
class BitWriter {
 public:
  void Bits(uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i) Bit((value >> i) & 1);
  }
  void Bit(uint32_t bit) {
    if (used_ % 8 == 0) bytes_.push_back(0);
    if (bit) bytes_.back() |= static_cast<uint8_t>(0x80 >> (used_ % 8));
    ++used_;
  }
  void Byte(uint8_t value) { Bits(value, 8); }
  void Word(uint32_t value) { Bits(value, 32); }
  void Zeros(int bytes) {
    for (int i = 0; i < bytes; ++i) Byte(0);
  }
  size_t ByteCount() const { return bytes_.size(); }
  const std::vector<uint8_t>& Logical() const { return bytes_; }
  std::vector<uint8_t> FileBytes() const { return ToFileOrder(bytes_); }

  static std::vector<uint8_t> ToFileOrder(std::vector<uint8_t> logical) {
    while (logical.size() % 4 != 0) logical.push_back(0);
    for (size_t i = 0; i < logical.size(); i += 4) {
      std::swap(logical[i], logical[i + 3]);
      std::swap(logical[i + 1], logical[i + 2]);
    }
    return logical;
  }

 private:
  std::vector<uint8_t> bytes_;
  size_t used_ = 0;
};

// One frame of a synthetic file, in logical byte order.
struct FrameBytes {
  std::vector<uint8_t> logical;
};

struct FileLayout {
  int32_t version = 3990;
  int32_t level = 2000;
  int32_t channels = 2;
  int32_t bits = 16;
  int32_t sampleRate = 44100;
  int32_t blocksPerFrame = 1000;  // current layout only; fixed by version before 3980
  int32_t finalFrameBlocks = 1000;
  int32_t totalFrames = 1;        // when no frames are given
  std::vector<FrameBytes> frames;
  // Replaces seek table entries after layout (frame index, value relative to
  // the first frame's file offset, may be negative).
  std::vector<std::pair<int32_t, int64_t>> seekOverrides;
};

// Blocks per frame the header parser assigns to a file version below 3980.
int32_t LegacyBlocksPerFrame(int32_t version, int32_t level);

// A silent frame (both silent frame codes, or FirstSilent for one channel):
// header with the CRC of `blocks` blocks of decoded silence, frame code, and
// the coded segment that carries no residuals.
FrameBytes SilentFrame(const FileLayout& file, int32_t blocks, bool breakCrc = false);

// The whole APE file; frames are laid out back to back in the logical
// stream and the seek table points at each.
std::vector<uint8_t> BuildApeFile(const FileLayout& file);

}  // namespace ape::test
