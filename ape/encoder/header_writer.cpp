/*
 * Serializes a stream's layout into the bytes that stand before its frame data, with integers in
 * little-endian order. HeaderBytes works out the size first; BuildHeader uses it to reserve the
 * buffer and as the base of the seek table entries. The fields appended must therefore add up to
 * exactly that size, or the table would point beside the frames. The version also sets the order
 * of the last two blocks: seek table then WAV header in the descriptor layout, the reverse in the
 * older one.
 */
#include "ape/encoder/header_writer.h"

#include "ape/container/ape_file_info.h"

namespace ape {
namespace {
// Keeps only the low 16 bits: 0x12345 is written as the bytes 45 23.
void Put16(std::vector<uint8_t>* out, uint32_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
  Put16(out, v & 0xFFFFu);
  Put16(out, v >> 16);
}
void PutMagic(std::vector<uint8_t>* out) {
  for (char c : {'M', 'A', 'C', ' '}) out->push_back(static_cast<uint8_t>(c));
}
}  // namespace

int32_t DefaultBlocksPerFrame(int32_t version) { return version >= 3950 ? 73728 * 4 : 73728; }

uint32_t HeaderBytes(const StreamLayout& layout) {
  // BuildHeader's fixed fields come to 52 + 24 bytes in the first case and 32 in the second. Ten
  // frames and a 44-byte WAV header give 76 + 40 + 44 = 160, or 116 in the older layout.
  const uint32_t fixed = UsesDescriptorLayout(layout.version)
                             ? static_cast<uint32_t>(sizeof(ApeDescriptor) + sizeof(ApeHeader))
                             : static_cast<uint32_t>(sizeof(LegacyApeHeader));
  return fixed + 4u * static_cast<uint32_t>(layout.totalFrames) + layout.wavHeaderBytes;
}

std::vector<uint8_t> BuildHeader(const StreamLayout& layout, const std::vector<uint64_t>& framePositions,
                                 const uint8_t* wavHeader) {
  const uint32_t firstFrame = HeaderBytes(layout);
  const uint32_t seekTableBytes = 4u * static_cast<uint32_t>(layout.totalFrames);
  std::vector<uint8_t> out;
  out.reserve(firstFrame);
  auto putSeekTable = [&] {
    for (int32_t i = 0; i < layout.totalFrames; ++i) {
      // A frame without a known position gets the first frame's offset, so the table keeps its
      // full length.
      const uint64_t position = static_cast<size_t>(i) < framePositions.size() ? framePositions[i] : 0;
      Put32(&out, static_cast<uint32_t>(firstFrame + position));
    }
  };
  auto putWavHeader = [&] {
    if (layout.wavHeaderBytes != 0) out.insert(out.end(), wavHeader, wavHeader + layout.wavHeaderBytes);
  };

  if (UsesDescriptorLayout(layout.version)) {
    PutMagic(&out);
    Put16(&out, static_cast<uint32_t>(layout.version));
    Put16(&out, 0);
    Put32(&out, sizeof(ApeDescriptor));
    Put32(&out, sizeof(ApeHeader));
    Put32(&out, seekTableBytes);
    Put32(&out, layout.wavHeaderBytes);
    // Low half first: 5 GiB is stored as 0x40000000, then 1.
    Put32(&out, static_cast<uint32_t>(layout.frameDataBytes));
    Put32(&out, static_cast<uint32_t>(layout.frameDataBytes >> 32));
    Put32(&out, layout.wavTerminatingBytes);
    for (int i = 0; i < 16; ++i) out.push_back(0);  // MD5 digest: not computed

    Put16(&out, static_cast<uint32_t>(layout.compressionLevel));
    Put16(&out, layout.createWavHeader ? FormatFlag::CreateWavHeader : 0);
    Put32(&out, static_cast<uint32_t>(layout.blocksPerFrame));
    Put32(&out, static_cast<uint32_t>(layout.finalFrameBlocks));
    Put32(&out, static_cast<uint32_t>(layout.totalFrames));
    Put16(&out, static_cast<uint32_t>(layout.bitsPerSample));
    Put16(&out, static_cast<uint32_t>(layout.channels));
    Put32(&out, static_cast<uint32_t>(layout.sampleRate));
    putSeekTable();
    putWavHeader();
  } else {
    // A depth of 16 bits sets neither depth flag, and this layout has no field for the blocks per
    // frame.
    int32_t flags = FormatFlag::Crc;
    if (layout.bitsPerSample == 8) flags |= FormatFlag::EightBit;
    if (layout.bitsPerSample == 24) flags |= FormatFlag::TwentyFourBit;
    if (layout.createWavHeader) flags |= FormatFlag::CreateWavHeader;
    PutMagic(&out);
    Put16(&out, static_cast<uint32_t>(layout.version));
    Put16(&out, static_cast<uint32_t>(layout.compressionLevel));
    Put16(&out, static_cast<uint32_t>(flags));
    Put16(&out, static_cast<uint32_t>(layout.channels));
    Put32(&out, static_cast<uint32_t>(layout.sampleRate));
    Put32(&out, layout.wavHeaderBytes);
    Put32(&out, layout.wavTerminatingBytes);
    Put32(&out, static_cast<uint32_t>(layout.totalFrames));
    Put32(&out, static_cast<uint32_t>(layout.finalFrameBlocks));
    // No seek element count: the table has one entry per frame.
    putWavHeader();
    putSeekTable();
  }
  return out;
}

}  // namespace ape
