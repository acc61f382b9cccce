// Writes the seed corpora of the fuzz targets into OUT/<target>/:
//   decode, plugin: small files of our encoder (3930..3990, every level,
//                   8/16/24 bits, mono and stereo) and older-layout files of
//                   the legacy tests' writer (one version per band, every level);
//   header:         hand-built headers of both layouts with ID3v2, ID3v1 and
//                   APE tags, plus a few encoder files with tags appended;
//   tag:            the header seeds and encoder files with both tags;
//   wav:            WAV headers in the shapes the reader accepts and refuses.
// Usage: fuzz_make_seeds OUT
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "legacy_file_writer.h"
#include "test_signals.h"
#include "tests/container/ape_fixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool WriteFile(const std::string& path, const Bytes& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

Bytes ReadFile(const std::string& path) {
  Bytes out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  uint8_t buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + got);
  std::fclose(f);
  return out;
}

Bytes ToPcm(const std::vector<int32_t>& samples, int32_t bits) {
  Bytes pcm;
  for (int32_t s : samples) {
    const auto u = static_cast<uint32_t>(s);
    for (int32_t b = 0; b < bits / 8; ++b) pcm.push_back(static_cast<uint8_t>(u >> (8 * b)));
  }
  return pcm;
}

// An encoder file; empty when the encoder refuses the configuration.
Bytes Encode(const std::string& scratch, int32_t version, int32_t level, int32_t bits,
             int32_t channels, int32_t blocks, int32_t blocksPerFrame) {
  ape::WaveFormatEx format{};
  ape::FillWaveFormatEx(&format, 44100, bits, channels);
  const Bytes pcm = ToPcm(legacy_test::Synthetic(blocks, channels, bits,
                                                 static_cast<uint32_t>(version + level + bits)),
                          bits);
  ape::EncoderOptions options;
  options.version = version;
  options.compressionLevel = level;
  options.blocksPerFrame = blocksPerFrame;
  ape::Compressor compressor;
  if (compressor.Start(scratch.c_str(), &format, static_cast<int64_t>(pcm.size()), options, nullptr, -1) != 0 ||
      compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())) != 0 ||
      compressor.Finish(nullptr, 0, 0) != 0) {
    return {};
  }
  Bytes out = ReadFile(scratch);
  std::remove(scratch.c_str());
  return out;
}

struct Writer {
  std::string dir;
  int count = 0;
  std::map<std::string, Bytes> written;
  void Put(const std::string& name, const Bytes& bytes) {
    if (bytes.empty()) return;
    if (WriteFile(dir + "/" + name, bytes)) ++count;
    written[name] = bytes;
  }
  Bytes Get(const std::string& name) const {
    auto it = written.find(name);
    return it == written.end() ? Bytes{} : it->second;
  }
};

Writer MakeDir(const std::string& root, const char* name) {
  Writer w{root + "/" + name};
  mkdir(w.dir.c_str(), 0755);
  return w;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_make_seeds OUT\n");
    return 2;
  }
  const std::string root = argv[1];
  mkdir(root.c_str(), 0755);
  Writer decode = MakeDir(root, "decode");
  Writer plugin = MakeDir(root, "plugin");
  Writer header = MakeDir(root, "header");
  Writer tag = MakeDir(root, "tag");
  Writer wav = MakeDir(root, "wav");
  const std::string scratch = root + "/.scratch.ape";

  // Our encoder: every version band and level, the shapes rotating. From
  // 3980 the frame size is ours to choose, so those files hold a few frames.
  const int32_t shapes[][2] = {{16, 2}, {8, 1}, {24, 2}, {16, 1}, {24, 1}, {8, 2}};
  int j = 0;
  for (int32_t version : {3930, 3950, 3980, 3990}) {
    const int32_t top = version >= 3950 ? 5000 : 4000;
    for (int32_t level = 1000; level <= top; level += 1000, ++j) {
      const int32_t bits = shapes[j % 6][0], channels = shapes[j % 6][1];
      const int32_t bpf = version >= 3980 ? 256 : 0;
      const Bytes file = Encode(scratch, version, level, bits, channels, 700, bpf);
      const std::string name = "enc_" + std::to_string(version) + "_" + std::to_string(level) + "_" +
                               std::to_string(bits) + "b" + std::to_string(channels) + "c.ape";
      decode.Put(name, file);
      if (level == 2000 || level == 5000) plugin.Put(name, file);
    }
  }
  // Longer files for the plug-in's packets and seeks (more than the probe's
  // 1024 bytes, several packets of 4096 blocks).
  plugin.Put("enc_3990_2000_long.ape", Encode(scratch, 3990, 2000, 16, 2, 9000, 2048));
  plugin.Put("enc_3950_3000_long.ape", Encode(scratch, 3950, 3000, 16, 1, 9000, 0));

  // The legacy writer: one version from each band, every level.
  const int32_t versions[] = {3100, 3320, 3600, 3700, 3800, 3820, 3830,
                              3860, 3880, 3890, 3900, 3910, 3920};
  j = 0;
  for (int32_t version : versions) {
    for (int32_t level : {1000, 2000, 3000, 4000}) {
      legacy_test::LegacyFileOptions legacy;
      legacy.version = version;
      legacy.level = level;
      legacy.bits = shapes[j % 6][0];
      legacy.channels = shapes[j % 6][1];
      legacy.crc = version >= 3900 || j % 2 == 0;
      legacy.samples = legacy_test::Synthetic(300, legacy.channels, legacy.bits, static_cast<uint32_t>(version + level));
      ++j;
      try {
        const legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(legacy);
        const std::string name = "legacy_" + std::to_string(version) + "_" + std::to_string(level) + ".ape";
        decode.Put(name, file.bytes);
        if (level == 1000) plugin.Put(name, file.bytes);
      } catch (...) {
      }
    }
  }

  // Headers and tags.
  header.Put("sample_current.ape", fixture::SampleCurrent().bytes);
  header.Put("sample_legacy.ape", fixture::SampleLegacy().bytes);
  {
    fixture::CurrentLayout layout;
    layout.seekTable = {200, 300, 400};
    layout.wavHeader = fixture::WavHeader(1000);
    fixture::ApeTagBytes tag;
    tag.version = 1000;
    tag.fields = {{"Title", fixture::TextValue("x")}, {"Year", fixture::TextValue("2001")}};
    header.Put("current_id3v2_apetag1000.ape",
               fixture::Concat({fixture::Id3v2Tag(20, true), layout.Build(), fixture::Repeat(0, 64), tag.Build()}));
  }
  {
    fixture::LegacyLayout layout;
    layout.version = 3800;
    layout.seekTable = {100, 200};
    layout.seekBits = {0, 0};
    layout.wavHeader = fixture::WavHeader(4000);
    fixture::Id3v1 id3;
    id3.title = "t";
    id3.genre = 3;
    header.Put("legacy_3800_id3v1.ape", fixture::Concat({layout.Build(), fixture::Repeat(0, 100), id3.Build()}));
  }
  {
    Bytes file = Encode(scratch, 3990, 2000, 16, 2, 300, 128);
    fixture::ApeTagBytes tag;
    tag.withHeader = true;
    tag.fields = {{"Artist", fixture::TextValue("A")}, {"Cover", Bytes{1, 2, 3}, 2}};
    header.Put("enc_3990_apetag2000.ape", fixture::Concat({file, tag.Build()}));
  }

  // Files for the tag editor: the header seeds, and tags of our writer's
  // shape in front of an ID3v1 tag and after an older layout.
  for (const char* name : {"sample_current.ape", "sample_legacy.ape", "current_id3v2_apetag1000.ape",
                           "legacy_3800_id3v1.ape", "enc_3990_apetag2000.ape"}) {
    tag.Put(name, header.Get(name));
  }
  {
    fixture::ApeTagBytes ape;
    ape.withHeader = true;
    ape.fields = {{"Title", fixture::TextValue("T")}, {"Artist", Bytes{'A', 0, 'B'}}, {"Locked", Bytes{'x'}, 1}};
    fixture::Id3v1 id3;
    id3.title = "t";
    id3.track = 2;
    tag.Put("enc_3990_apetag_id3v1.ape",
            fixture::Concat({Encode(scratch, 3990, 1000, 16, 2, 200, 64), ape.Build(), id3.Build()}));
    tag.Put("enc_3950_apetag.ape", fixture::Concat({Encode(scratch, 3950, 2000, 16, 1, 200, 0), ape.Build()}));
  }

  // WAV headers: canonical, extensible, chunks before the data (one of odd
  // size), unknown length, and a few refusals.
  {
    const Bytes pcm(64, 0x11);
    wav.Put("canonical_16b2c.wav", fixture::Concat({fixture::WavHeader(64), pcm}));
    wav.Put("canonical_8b1c.wav", fixture::Concat({fixture::WavHeader(64, 8000, 8, 1), pcm}));
    wav.Put("canonical_24b2c.wav", fixture::Concat({fixture::WavHeader(60, 48000, 24, 2), Bytes(60, 3)}));
    Bytes unknown = fixture::WavHeader(0);
    wav.Put("unknown_length.wav", fixture::Concat({unknown, pcm}));

    Bytes ext;
    fixture::PutText(ext, "RIFF");
    fixture::PutLe32(ext, 4 + 8 + 40 + 8 + 3 + 1 + 8 + 64);
    fixture::PutText(ext, "WAVEfmt ");
    fixture::PutLe32(ext, 40);
    fixture::PutLe16(ext, 0xFFFE);
    fixture::PutLe16(ext, 2);
    fixture::PutLe32(ext, 44100);
    fixture::PutLe32(ext, 44100 * 4);
    fixture::PutLe16(ext, 4);
    fixture::PutLe16(ext, 16);
    fixture::PutLe16(ext, 22);
    fixture::PutLe16(ext, 16);
    fixture::PutLe32(ext, 3);
    const uint8_t guid[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    ext.insert(ext.end(), guid, guid + 16);
    fixture::PutText(ext, "LIST");
    fixture::PutLe32(ext, 3);
    ext.insert(ext.end(), {'a', 'b', 'c', 0});
    fixture::PutText(ext, "data");
    fixture::PutLe32(ext, 64);
    wav.Put("extensible_list_chunk.wav", fixture::Concat({ext, pcm}));

    Bytes float32 = fixture::WavHeader(64);
    float32[20] = 3;
    wav.Put("float_refused.wav", fixture::Concat({float32, pcm}));
    Bytes rifx = fixture::WavHeader(64);
    rifx[3] = 'X';
    wav.Put("rifx_refused.wav", rifx);
  }

  std::printf("seeds: decode %d, plugin %d, header %d, tag %d, wav %d\n", decode.count, plugin.count,
              header.count, tag.count, wav.count);
  return 0;
}
