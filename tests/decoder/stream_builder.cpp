/*
 * Assembles small APE files in memory. SilentFrame makes one frame in logical byte order;
 * BuildApeFile joins the frames, notes where each starts, and only then converts the whole stream
 * to file order. Seek entries are computed from a header size fixed in advance for each layout, so
 * the header fields written must add up to exactly that size.
 */
#include "stream_builder.h"

#include <cstring>

#include "ape/common/crc32.h"
#include "ape/container/ape_file_info.h"
#include "ape/decoder/reconstruct.h"

namespace ape::test {
namespace {
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
}  // namespace

// The level matters only for versions 3800 to 3899: 3800 at level 4000 gives 73728, at level 2000
// it gives 9216.
int32_t LegacyBlocksPerFrame(int32_t version, int32_t level) {
  if (version >= 3950) return 294912;
  if (version >= 3900 || (version >= 3800 && level == 4000)) return 73728;
  return 9216;
}

FrameBytes SilentFrame(const FileLayout& file, int32_t blocks, bool breakCrc) {
  const uint8_t sample = file.bits == 8 ? 0x80 : 0x00;
  const size_t bytes = static_cast<size_t>(blocks) * file.channels * (file.bits / 8);
  std::vector<uint8_t> pcm(bytes, sample);
  uint32_t crc = FrameCheckValue(Crc32Update(0xFFFFFFFFu, pcm.data(), pcm.size()));
  // Only low bits change, so the mismatch survives the top bit being set below.
  if (breakCrc) crc ^= 0x1234;
  BitWriter w;
  // The check value leaves the top bit free; setting it announces the frame code word that
  // follows.
  w.Word(crc | 0x80000000u);
  w.Word(file.channels == 2 ? 3 : 1);
  // Dummy byte and first code byte; EndFrame then passes three more bytes
  // (range 128 -> 2^31), of which files up to 3950 take two back.
  w.Zeros(file.version <= 3950 ? 3 : 5);
  return FrameBytes{w.Logical()};
}

std::vector<uint8_t> BuildApeFile(const FileLayout& file) {
  const int32_t frameCount =
      file.frames.empty() ? file.totalFrames : static_cast<int32_t>(file.frames.size());
  std::vector<uint8_t> logical;
  std::vector<int64_t> offsets;
  for (const FrameBytes& frame : file.frames) {
    // Offsets count logical bytes and need not be multiples of four: a silent 3990 frame takes 4 +
    // 4 + 5 = 13 bytes, so the next one starts inside the same word.
    offsets.push_back(static_cast<int64_t>(logical.size()));
    logical.insert(logical.end(), frame.logical.begin(), frame.logical.end());
  }
  while (static_cast<int32_t>(offsets.size()) < frameCount) offsets.push_back(0);
  // Slack after the last frame, as an encoder's final flush leaves.
  logical.resize(logical.size() + 16, 0);
  const std::vector<uint8_t> frameBytes = BitWriter::ToFileOrder(logical);

  const uint16_t flags = FormatFlag::CreateWavHeader;
  std::vector<uint8_t> out;
  size_t firstFrame;
  if (file.version >= 3980) {
    const size_t seekBytes = 4 * static_cast<size_t>(frameCount);
    firstFrame = 52 + 24 + seekBytes;
    out.insert(out.end(), {'M', 'A', 'C', ' '});
    Put16(out, file.version);
    Put16(out, 0);
    Put32(out, 52);
    Put32(out, 24);
    Put32(out, static_cast<uint32_t>(seekBytes));
    Put32(out, 0);  // stored WAV header
    Put32(out, static_cast<uint32_t>(frameBytes.size()));
    Put32(out, 0);
    Put32(out, 0);  // terminating data
    // The 36 bytes so far plus these 16 make up the 52 declared above.
    out.resize(out.size() + 16, 0);
    Put16(out, file.level);
    Put16(out, flags);
    Put32(out, file.blocksPerFrame);
    Put32(out, file.finalFrameBlocks);
    Put32(out, frameCount);
    Put16(out, file.bits);
    Put16(out, file.channels);
    Put32(out, file.sampleRate);
  } else {
    firstFrame = 32 + 4 * static_cast<size_t>(frameCount);
    uint16_t legacyFlags = flags;
    // This header gets no bit depth field: the flags mark 8 and 24, and neither flag means 16.
    if (file.bits == 8) legacyFlags |= FormatFlag::EightBit;
    if (file.bits == 24) legacyFlags |= FormatFlag::TwentyFourBit;
    out.insert(out.end(), {'M', 'A', 'C', ' '});
    Put16(out, file.version);
    Put16(out, file.level);
    Put16(out, legacyFlags);
    Put16(out, file.channels);
    Put32(out, file.sampleRate);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, frameCount);
    Put32(out, file.finalFrameBlocks);
  }
  std::vector<int64_t> table(offsets);
  // The frame index must be below frameCount. With one legacy frame firstFrame is 36, so an
  // override of -4 is stored as 32.
  for (const auto& [frame, value] : file.seekOverrides) table[frame] = value;
  for (int64_t offset : table) Put32(out, static_cast<uint32_t>(firstFrame + offset));
  out.insert(out.end(), frameBytes.begin(), frameBytes.end());
  return out;
}

}  // namespace ape::test
