// Encoder -> decoder round trips: every version band, level, bit depth and
// channel count, with lengths around frame boundaries, must give back the
// PCM bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "ape/encoder/header_writer.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// A signal that visits what the coder has to cope with: music, a jump to
// the sample range's ends (escapes, wide pivots), noise and silence.
std::vector<uint8_t> Mixed(int32_t bits, int32_t channels, int32_t blocks, uint32_t seed) {
  const int32_t quarter = blocks / 4;
  std::vector<uint8_t> pcm = MakePcm(Signal::Music, bits, channels, blocks - 3 * quarter, seed);
  for (Signal s : {Signal::Extremes, Signal::Noise, Signal::Silence}) {
    const auto part = MakePcm(s, bits, channels, quarter, seed + 1);
    pcm.insert(pcm.end(), part.begin(), part.end());
  }
  return pcm;
}

std::vector<int32_t> LevelsFor(int32_t version) {
  if (version >= 3950) return {1000, 2000, 3000, 4000, 5000};
  return {1000, 2000, 3000, 4000};
}

// One case per (version, level, bits, channels). From 3980 the frame size
// is ours to choose, so those files get several short frames; the older
// layout implies 73728 or 294912 blocks per frame and is covered across
// frames by the FrameBoundaries cases.
using BandCase = std::tuple<int32_t, int32_t, int32_t, int32_t>;

class VersionBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(VersionBands, RoundTripIsBitExact) {
  const auto [version, level, bits, channels] = GetParam();
  TempDir dir;
  EncoderOptions options;
  options.version = version;
  options.compressionLevel = level;
  options.blocksPerFrame = 2048;
  const int32_t blocks = 2048 * 2 + 733;
  const auto pcm = Mixed(bits, channels, blocks, static_cast<uint32_t>(version + level + bits + channels));
  const std::string path = dir.Path("band.ape");
  ASSERT_EQ(0, EncodeFile(path, pcm, PcmFormat(bits, channels), options));
  const Decoded decoded = DecodeFile(path);
  ASSERT_EQ(0, decoded.openError);
  EXPECT_EQ(0, decoded.lastResult);
  EXPECT_TRUE(decoded.failedFrames.empty());
  EXPECT_TRUE(decoded.pcm == pcm) << "decoded PCM differs";
}

std::vector<BandCase> AllBands() {
  std::vector<BandCase> cases;
  // Band edges: 3930 (Predictor3930), 3949, 3950 (Predictor3950, side
  // first, two-byte step back), 3951, 3979 (old NN rule), 3980 (descriptor
  // layout, new NN rule), 3989 (old overflow model), 3990 (pivot model).
  for (int32_t version : {3930, 3949, 3950, 3951, 3979, 3980, 3989, 3990}) {
    for (int32_t level : LevelsFor(version)) {
      for (int32_t bits : {8, 16, 24}) {
        for (int32_t channels : {1, 2}) cases.emplace_back(version, level, bits, channels);
      }
    }
  }
  return cases;
}

std::string BandName(const ::testing::TestParamInfo<BandCase>& info) {
  const auto [version, level, bits, channels] = info.param;
  return "v" + std::to_string(version) + "_l" + std::to_string(level) + "_" + std::to_string(bits) + "bit_" +
         (channels == 1 ? "mono" : "stereo");
}

INSTANTIATE_TEST_SUITE_P(All, VersionBands, ::testing::ValuesIn(AllBands()), BandName);

// Lengths around frame boundaries, in each layout's own frame size.
struct LengthCase {
  const char* name;
  int32_t version;
  int32_t level;
  int32_t bits;
  int32_t channels;
  int32_t blocksPerFrame;  // 0: the layout's own
  int32_t blocks;
};

class FrameBoundaries : public ::testing::TestWithParam<LengthCase> {};

TEST_P(FrameBoundaries, RoundTripIsBitExact) {
  const LengthCase& c = GetParam();
  TempDir dir;
  EncoderOptions options;
  options.version = c.version;
  options.compressionLevel = c.level;
  options.blocksPerFrame = c.blocksPerFrame;
  const auto pcm = MakePcm(Signal::Music, c.bits, c.channels, c.blocks, 7);
  const std::string path = dir.Path("len.ape");
  ASSERT_EQ(0, EncodeFile(path, pcm, PcmFormat(c.bits, c.channels), options));
  const Decoded decoded = DecodeFile(path);
  ASSERT_EQ(0, decoded.openError);
  EXPECT_EQ(0, decoded.lastResult);
  EXPECT_EQ(pcm.size(), decoded.pcm.size());
  EXPECT_TRUE(decoded.pcm == pcm) << "decoded PCM differs";
}

const int32_t kOld = 73728;       // 3930-3949
const int32_t kNew = 73728 * 4;   // 3950 on
const LengthCase kLengths[] = {
    {"Empty3990", 3990, 2000, 16, 2, 1024, 0},
    {"OneBlock3990", 3990, 2000, 16, 2, 1024, 1},
    {"FiveBlocks3990", 3990, 4000, 24, 1, 1024, 5},
    {"FrameMinusOne3990", 3990, 3000, 16, 2, 1024, 1023},
    {"ExactFrames3990", 3990, 3000, 16, 2, 1024, 3 * 1024},
    {"FramePlusOne3990", 3990, 5000, 8, 2, 1024, 3 * 1024 + 1},
    {"DefaultFrames3990", 3990, 1000, 16, 2, 0, kNew + 3},
    {"Empty3930", 3930, 2000, 16, 2, 0, 0},
    {"OneBlock3930", 3930, 1000, 8, 1, 0, 1},
    {"FiveBlocks3950", 3950, 2000, 16, 2, 0, 5},
    {"ExactFrames3930", 3930, 2000, 16, 2, 0, 2 * kOld},
    {"FramePlusOne3940", 3940, 1000, 16, 2, 0, kOld + 1},
    {"FramePlusOdd3949", 3949, 4000, 16, 1, 0, kOld + 777},
    {"FramePlusOne3950", 3950, 1000, 16, 2, 0, kNew + 1},
    {"FramePlusOne3951", 3951, 1000, 8, 1, 0, kNew + 1},
    {"FramePlusOdd3979", 3979, 2000, 24, 1, 0, kNew + 333},
    {"Empty3980", 3980, 2000, 16, 2, 0, 0},
    {"OneBlock3989", 3989, 3000, 16, 1, 0, 1},
};

std::string LengthName(const ::testing::TestParamInfo<LengthCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Lengths, FrameBoundaries, ::testing::ValuesIn(kLengths), LengthName);

}  // namespace
}  // namespace ape::test

namespace ape::test {
namespace {

// Frames coded through their frame codes (silence, identical channels)
// decode like any other, in every band; in a 3990 file they sit between
// ordinary frames.
using CodeCase = std::tuple<int32_t, Signal, int32_t, int32_t>;  // version, signal, bits, channels
class FrameCodeFrames : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FrameCodeFrames, RoundTripIsBitExact) {
  const auto [version, signal, bits, channels] = GetParam();
  TempDir dir;
  EncoderOptions options;
  options.version = version;
  options.compressionLevel = 3000;
  options.blocksPerFrame = 1024;
  std::vector<uint8_t> pcm = MakePcm(signal, bits, channels, 3000, 4);
  if (version >= 3980) {
    // Ordinary frames before and after, frame-aligned.
    auto music = MakePcm(Signal::Music, bits, channels, 1024, 5);
    pcm.insert(pcm.begin(), music.begin(), music.end());
    pcm.insert(pcm.end(), music.begin(), music.end());
  }
  const std::string path = dir.Path("codes.ape");
  ASSERT_EQ(0, EncodeFile(path, pcm, PcmFormat(bits, channels), options));
  const Decoded decoded = DecodeFile(path);
  ASSERT_EQ(0, decoded.openError);
  EXPECT_EQ(0, decoded.lastResult);
  EXPECT_TRUE(decoded.pcm == pcm) << "decoded PCM differs";
}

std::vector<CodeCase> CodeCases() {
  std::vector<CodeCase> cases;
  for (int32_t version : {3930, 3950, 3979, 3990}) {
    for (int32_t bits : {8, 16, 24}) {
      cases.emplace_back(version, Signal::Silence, bits, 1);
      cases.emplace_back(version, Signal::Silence, bits, 2);
      cases.emplace_back(version, Signal::SameChannels, bits, 2);
    }
  }
  return cases;
}

std::string CodeName(const ::testing::TestParamInfo<CodeCase>& info) {
  const auto [version, signal, bits, channels] = info.param;
  return "v" + std::to_string(version) + "_" + SignalName(signal) + "_" + std::to_string(bits) + "bit_" +
         std::to_string(channels) + "ch";
}

INSTANTIATE_TEST_SUITE_P(All, FrameCodeFrames, ::testing::ValuesIn(CodeCases()), CodeName);

}  // namespace
}  // namespace ape::test
