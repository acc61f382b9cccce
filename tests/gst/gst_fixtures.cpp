/*
 * Builds the APE files that the plug-in tests play, each paired with the PCM it must decode to. A
 * kind from the list fixes the format and length; generated music is then either encoded from 3930
 * on, or converted to integer samples and handed to the legacy writer. Both paths end with the
 * finished bytes being opened by the library's frame decoder, which supplies the real frame length
 * and offsets. Failures to encode or to open the result throw.
 */
#include "gst_fixtures.h"

#include <ape/ape.h>

#include <stdexcept>

#include "legacy_file_writer.h"

namespace gst_test {
namespace {

// Interleaved samples of `pcm` as the legacy writer takes them (8-bit as
// unsigned byte values).
std::vector<int32_t> Samples(const Bytes& pcm, int32_t bits) {
  std::vector<int32_t> out;
  const size_t width = static_cast<size_t>(bits / 8);
  // Bytes left over that do not fill a whole sample are dropped.
  for (size_t i = 0; i + width <= pcm.size(); i += width) {
    if (bits == 8) {
      out.push_back(pcm[i]);
    } else if (bits == 16) {
      // Little-endian; the cast restores the sign, so FF FF is 65535 and becomes -1.
      out.push_back(static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8));
    } else {
      int32_t v = pcm[i] | pcm[i + 1] << 8 | pcm[i + 2] << 16;
      // Bit 23 is the sign of a 24-bit sample: FF FF FF is 16777215, less 16777216 gives -1.
      out.push_back(v & 0x800000 ? v - 0x1000000 : v);
    }
  }
  return out;
}

// Frame offsets and length as the library finds them.
std::vector<uint64_t> FrameOffsets(const Bytes& file, int32_t* blocksPerFrame) {
  uint64_t headerBytes = 0;
  if (ape_header_size(file.data(), file.size(), &headerBytes) != APE_OK) throw std::runtime_error("no header");
  int error = 0;
  ape_frame_decoder* frames = ape_frame_decoder_new(file.data(), headerBytes, file.size(), 0, &error);
  if (!frames) throw std::runtime_error("no frame decoder");
  ape_stream_info info;
  ape_frame_decoder_get_info(frames, &info);
  *blocksPerFrame = static_cast<int32_t>(info.blocks_per_frame);
  std::vector<uint64_t> offsets;
  uint64_t offset = 0, size = 0;
  for (uint32_t k = 0; k < info.total_frames; ++k) {
    ape_frame_decoder_frame_span(frames, k, &offset, &size);
    offsets.push_back(offset);
  }
  // After the loop these hold the last frame's span, so its end closes the list: five frames give
  // six offsets. With no frame, or an empty last one, the file's end stands in.
  offsets.push_back(size ? offset + size : file.size());
  ape_frame_decoder_free(frames);
  return offsets;
}

}  // namespace

// Tests pick kinds by name, and the name is also the file name, so a rename must be made in both
// places. The lengths run a little past whole frames to leave a short last one: 3 * 9216 + 300
// blocks make three full frames and one of 300.
std::vector<FixtureKind> VersionFamilies() {
  std::vector<FixtureKind> kinds;
  auto add = [&](const char* name, int32_t version, int32_t level, int32_t bits, int32_t channels,
                 int32_t blocks, int32_t rate = 44100) {
    FixtureKind s;
    s.name = name;
    s.version = version;
    s.level = level;
    s.bits = bits;
    s.channels = channels;
    s.blocks = blocks;
    s.rate = rate;
    kinds.push_back(s);
  };
  add("v3990_l2000_16bit_stereo", 3990, 2000, 16, 2, 20000);
  add("v3990_l1000_8bit_stereo", 3990, 1000, 8, 2, 15000);
  add("v3990_l3000_24bit_mono", 3990, 3000, 24, 1, 15000, 48000);
  add("v3990_l5000_16bit_mono", 3990, 5000, 16, 1, 12000);
  add("v3950_l4000_16bit_stereo", 3950, 4000, 16, 2, 294912 + 5000);
  add("v3930_l3000_8bit_mono", 3930, 3000, 8, 1, 73728 + 500);
  add("v3910_l3000_16bit_stereo", 3910, 3000, 16, 2, 73728 + 700);
  add("v3800_l2000_16bit_stereo", 3800, 2000, 16, 2, 3 * 9216 + 300);
  add("v3600_l1000_24bit_mono", 3600, 1000, 24, 1, 2 * 9216 + 77);
  add("v3100_l4000_16bit_stereo", 3100, 4000, 16, 2, 2 * 9216 + 5);
  return kinds;
}

Fixture MakeFixtureIn(const std::string& dir, const FixtureKind& kind) {
  Fixture f;
  f.kind = kind;
  f.path = dir + "/" + kind.name + ".ape";
  // Bytes per block over all channels: 2 * 16 / 8 is 4, 24-bit mono gives 3.
  f.blockAlign = kind.channels * kind.bits / 8;
  const Bytes pcm = ape::test::MakePcm(ape::test::Signal::Music, kind.bits, kind.channels, kind.blocks,
                                       static_cast<uint32_t>(kind.version + kind.level + kind.bits));
  if (kind.version >= 3930) {
    ape::EncoderOptions options;
    options.version = kind.version;
    options.compressionLevel = kind.level;
    // The kind's frame length is passed on only from 3980; below that the option stays 0.
    options.blocksPerFrame = kind.version >= 3980 ? kind.blocksPerFrame : 0;
    if (ape::test::EncodeFile(f.path, pcm, ape::test::PcmFormat(kind.bits, kind.channels, kind.rate), options) != 0)
      throw std::runtime_error("cannot encode " + f.path);
    f.bytes = ape::test::ReadFileBytes(f.path);
    f.pcm = pcm;
  } else {
    legacy_test::LegacyFileOptions options;
    options.version = kind.version;
    options.level = kind.level;
    options.bits = kind.bits;
    options.channels = kind.channels;
    options.sampleRate = kind.rate;
    options.samples = Samples(pcm, kind.bits);
    legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(options);
    f.bytes = file.bytes;
    // The expected PCM is what the writer reports, not the generated input.
    f.pcm = file.pcm;
    ape::test::WriteFileBytes(f.path, f.bytes);
  }
  // Overwrites blocksPerFrame with the value read from the file, which can differ from the one in
  // the kind.
  f.frameOffsets = FrameOffsets(f.bytes, &f.blocksPerFrame);
  return f;
}

Fixture MakeFixture(const ape::test::TempDir& dir, const FixtureKind& kind) { return MakeFixtureIn(dir.path(), kind); }

}  // namespace gst_test
