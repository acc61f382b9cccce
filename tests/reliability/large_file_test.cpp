// Files of 2 GiB, 4 GiB and more are addressed with 64-bit positions: every
// way of opening one (by name, through the plug-in, through a CUE sheet,
// with apetool) reads its frames where they are, whatever its size cut to
// 32 bits would say. The files are sparse (an encoded file extended with
// truncate(2)), so they take no disk space; the hole after the frames is
// bytes after the audio.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/container/text_convert.h"
#include "tests/codec/codec_test_support.h"
#include "framework/format.h"
#include "player/player.h"
#include "player/wav_file.h"

namespace {

constexpr int64_t k2GiB = int64_t{1} << 31;

void LoadPlugin() {
  static const bool loaded = [] {
    std::string error;
    EXPECT_EQ(player::LoadPluginModule(APE_PLUGIN_PATH, &error), 0) << error;
    return true;
  }();
  (void)loaded;
}

struct SparseFile {
  std::string path;
  std::vector<uint8_t> pcm;
};

class LargeFile : public ::testing::TestWithParam<int64_t> {
 protected:
  // The encoded file; `actualSize` receives its size. The tests then grow it
  // (the frames stay at its start).
  SparseFile Make(int64_t* actualSize) {
    SparseFile f;
    f.path = dir_.Path("big.ape");
    f.pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 20000);
    EXPECT_EQ(ape::test::EncodeFile(f.path, f.pcm, ape::test::PcmFormat(16, 2), ape::EncoderOptions{}), 0);
    const int64_t encoded = static_cast<int64_t>(ape::test::ReadFileBytes(f.path).size());
    *actualSize = encoded;
    return f;
  }
  ape::test::TempDir dir_;
};

// Sizes: just below the limit; at it; a little past it; 4 GiB plus a small
// file's size (cut to 32 bits, a plausible small file); and 8 GiB plus the
// encoded file's own size (cut to 32 bits, exactly the real frames' file).
constexpr int64_t kOwnSizeMarker = -1;
const int64_t kSizes[] = {k2GiB - 1, k2GiB, k2GiB + 4096, (int64_t{1} << 32) + 30000, kOwnSizeMarker};

int64_t Resolve(int64_t size, int64_t encoded) { return size == kOwnSizeMarker ? (int64_t{1} << 33) + encoded : size; }

std::string SizeName(const ::testing::TestParamInfo<int64_t>& info) {
  return info.param == kOwnSizeMarker ? std::string("8GiB_plus_own_size") : std::to_string(info.param);
}

TEST_P(LargeFile, ApeInfoByName) {
  int64_t encoded = 0;
  SparseFile f = Make(&encoded);
  const int64_t size = Resolve(GetParam(), encoded);
  ASSERT_EQ(::truncate(f.path.c_str(), size), 0) << "no sparse files here";
  int32_t error = 0;
  ape::ApeInfo info(&error, ape::Utf8ToWide(f.path.c_str()).get());
  ASSERT_EQ(error, 0) << size;
  EXPECT_EQ(info.File().apeTotalBytes, size);
  EXPECT_EQ(info.File().totalBlocks, 20000);
  // The last frame runs to the end of the file.
  const int32_t last = info.File().totalFrames - 1;
  EXPECT_EQ(info.GetInfo(ape::InfoId::FrameBytes, last), size - info.GetInfo(ape::InfoId::SeekByte, last));
}

TEST_P(LargeFile, PlugInInput) {
  LoadPlugin();
  int64_t encoded = 0;
  SparseFile f = Make(&encoded);
  const int64_t size = Resolve(GetParam(), encoded);
  ASSERT_EQ(::truncate(f.path.c_str(), size), 0) << "no sparse files here";
  AVFormatParameters parameters{};
  AVFormatContext* context = nullptr;
  const int result = input_open(&context, f.path.c_str(), find_input_format("APE"), &parameters);
  ASSERT_EQ(result, 0) << size;
  AVPacket packet;
  packet_init(&packet);
  ASSERT_GT(input_read_packet(context, &packet), 0);
  ASSERT_LE(size_t(packet.size), f.pcm.size());
  EXPECT_TRUE(std::equal(packet.data, packet.data + packet.size, f.pcm.begin()));
  packet_release(&packet);
  input_close(context);
}

TEST_P(LargeFile, CueTrack) {
  LoadPlugin();
  int64_t encoded = 0;
  SparseFile f = Make(&encoded);
  const int64_t size = Resolve(GetParam(), encoded);
  ASSERT_EQ(::truncate(f.path.c_str(), size), 0) << "no sparse files here";
  const std::string sheet = dir_.Path("big.cue");
  // Names in a sheet are relative to the sheet's folder.
  const std::string text = "FILE \"big.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  ape::test::WriteFileBytes(sheet, std::vector<uint8_t>(text.begin(), text.end()));
  AVFormatParameters parameters{};
  AVFormatContext* context = nullptr;
  const int result = input_open(&context, (sheet + "|1").c_str(), nullptr, &parameters);
  ASSERT_EQ(result, 0) << size;
  AVPacket packet;
  packet_init(&packet);
  ASSERT_GT(input_read_packet(context, &packet), 0);
  EXPECT_TRUE(std::equal(packet.data, packet.data + packet.size, f.pcm.begin()));
  packet_release(&packet);
  input_close(context);
}

// Runs apetool with `arguments`; its exit status, its output in `text`.
int Apetool(const std::string& arguments, std::string* text) {
  const std::string command = std::string(APE_BINARY_DIR "/bin/apetool ") + arguments + " 2>&1";
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, p) != nullptr) *text += buffer;
  return pclose(p);
}

TEST_P(LargeFile, ApetoolDecodesTheFrames) {
  int64_t encoded = 0;
  SparseFile f = Make(&encoded);
  const int64_t size = Resolve(GetParam(), encoded);
  ASSERT_EQ(::truncate(f.path.c_str(), size), 0) << "no sparse files here";
  const std::string out = dir_.Path("out.wav");
  std::string text;
  EXPECT_EQ(Apetool("decode '" + f.path + "' '" + out + "'", &text), 0) << text;
  const std::vector<uint8_t> wav = ape::test::ReadFileBytes(out);
  ASSERT_EQ(wav.size(), 44 + f.pcm.size());
  EXPECT_TRUE(std::equal(f.pcm.begin(), f.pcm.end(), wav.begin() + 44));
}

TEST_P(LargeFile, ApetoolSplitsItsSheet) {
  int64_t encoded = 0;
  SparseFile f = Make(&encoded);
  const int64_t size = Resolve(GetParam(), encoded);
  ASSERT_EQ(::truncate(f.path.c_str(), size), 0) << "no sparse files here";
  // Track 2 starts 10 CD frames (5,880 blocks) in and runs to the end.
  const std::string text = "FILE \"big.ape\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:10\n";
  ape::test::WriteFileBytes(dir_.Path("big.cue"), std::vector<uint8_t>(text.begin(), text.end()));
  std::string output;
  ASSERT_EQ(Apetool("split -q --format wav --name %n -o '" + dir_.Path("tracks") + "' '" + dir_.Path("big.cue") + "'", &output), 0)
      << output;
  const size_t cut = 5880 * 4;
  const std::vector<uint8_t> one = ape::test::ReadFileBytes(dir_.Path("tracks/01.wav"));
  const std::vector<uint8_t> two = ape::test::ReadFileBytes(dir_.Path("tracks/02.wav"));
  ASSERT_GE(one.size(), cut);
  ASSERT_GE(two.size(), f.pcm.size() - cut);
  // Each file ends with its samples (the header before them carries the tags).
  EXPECT_TRUE(std::equal(f.pcm.begin(), f.pcm.begin() + static_cast<long>(cut), one.end() - static_cast<long>(cut)));
  EXPECT_TRUE(std::equal(f.pcm.begin() + static_cast<long>(cut), f.pcm.end(), two.end() - static_cast<long>(f.pcm.size() - cut)));
}

INSTANTIATE_TEST_SUITE_P(Sizes, LargeFile, ::testing::ValuesIn(kSizes), SizeName);

// The WAV file the player writes: sizes past what RIFF holds are left open
// (as for a stream) rather than cut to a wrong length.
TEST(PlayerWavHeader, LengthsPastWhatRiffHoldsAreLeftOpen) {
  struct Case {
    uint64_t dataBytes;
    uint32_t riff, data;
  };
  const Case cases[] = {
      {1000, 1036, 1000},
      {0xFFFFFFFFu - 36, 0xFFFFFFFFu, 0xFFFFFFFFu - 36},
      {0xFFFFFFFFu - 35, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {uint64_t{5} << 32, 0xFFFFFFFFu, 0xFFFFFFFFu},
      {player::kUnknownWavLength, 0xFFFFFFFFu, 0xFFFFFFFFu},
  };
  auto le32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
  for (const Case& c : cases) {
    uint8_t header[44];
    player::BuildWavHeader(header, 2, 44100, 16, c.dataBytes);
    EXPECT_EQ(le32(header + 4), c.riff) << c.dataBytes;
    EXPECT_EQ(le32(header + 40), c.data) << c.dataBytes;
  }
}

}  // namespace
