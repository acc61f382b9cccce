// Whole-file decoding of files older than 3930 goes through the same jobs:
// a damaged frame (even two in a row) is written as silence and named, the
// frames after it decode, and the WAV file around the PCM is restored.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "legacy_file_writer.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// A format version and compression level to build a file with. Together they decide the blocks per
// frame, so the test asks for that number and sizes everything else from it.
struct LegacyCase {
  int32_t version;
  int32_t level;
};

class LegacyFiles : public ::testing::TestWithParam<LegacyCase> {};

// The undamaged file is decoded first, which shows that builder and decoder agree on the samples
// before any mismatch is put down to the damage.
TEST_P(LegacyFiles, DecodeAndVerifyReportDamagedFrames) {
  legacy_test::LegacyFileOptions options;
  options.version = GetParam().version;
  options.level = GetParam().level;
  const int32_t blocksPerFrame = legacy_test::BlocksPerFrameFor(options.version, options.level);
  // Four full frames and a last one of 100 blocks, with a different sine in each channel so that
  // swapped channels would show.
  for (int32_t i = 0; i < 4 * blocksPerFrame + 100; ++i) {
    options.samples.push_back(static_cast<int32_t>(8000 * std::sin(i * 0.01)));
    options.samples.push_back(static_cast<int32_t>(5000 * std::sin(i * 0.013)));
  }
  options.terminating = {1, 2, 3};
  legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(options);
  TempDir dir;
  WriteFileBytes(dir.Path("good.ape"), file.bytes);
  // The midpoint of two neighbouring offsets lies well inside the frame. Only `file.bytes`
  // changes; `file.pcm` stays the reference for both decodes.
  for (int32_t frame : {1, 2}) file.bytes[(file.frameOffsets[frame] + file.frameOffsets[frame + 1]) / 2] ^= 0x40;
  WriteFileBytes(dir.Path("bad.ape"), file.bytes);

  JobResult result = DecodeApeFile(dir.Path("good.ape").c_str(), dir.Path("good.wav").c_str());
  ASSERT_EQ(kJobOk, result.status) << result.message;
  std::vector<uint8_t> wav = ReadFileBytes(dir.Path("good.wav"));
  // Stops the test on a wrong length, since the slices below need at least 44 + 3 bytes.
  ASSERT_EQ(44 + file.pcm.size() + 3, wav.size());
  EXPECT_TRUE(std::vector<uint8_t>(wav.begin() + 44, wav.end() - 3) == file.pcm);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), std::vector<uint8_t>(wav.end() - 3, wav.end()));

  result = DecodeApeFile(dir.Path("bad.ape").c_str(), dir.Path("bad.wav").c_str());
  ASSERT_EQ(kJobFramesFailed, result.status) << result.message;
  EXPECT_EQ((std::vector<int32_t>{1, 2}), result.failedFrames);
  wav = ReadFileBytes(dir.Path("bad.wav"));
  ASSERT_EQ(44 + file.pcm.size() + 3, wav.size());
  const size_t frameBytes = static_cast<size_t>(blocksPerFrame) * 4;
  std::vector<uint8_t> expected = file.pcm;
  // Frames 1 and 2 cover bytes [1 * frameBytes, 3 * frameBytes) of the PCM; frames 0, 3 and 4 must
  // still match exactly.
  std::fill(expected.begin() + frameBytes, expected.begin() + 3 * frameBytes, 0);
  EXPECT_TRUE(std::vector<uint8_t>(wav.begin() + 44, wav.end() - 3) == expected);

  result = VerifyApeFile(dir.Path("bad.ape").c_str());
  EXPECT_EQ(kJobFramesFailed, result.status);
  // The short last frame counts too: 4 full + 1 = 5.
  EXPECT_EQ(5, result.framesChecked);
  EXPECT_EQ(2, result.framesFailed);
}

INSTANTIATE_TEST_SUITE_P(Versions, LegacyFiles, ::testing::Values(LegacyCase{3800, 2000}, LegacyCase{3600, 1000}),
                         [](const ::testing::TestParamInfo<LegacyCase>& p) {
                           return "v" + std::to_string(p.param.version) + "_l" + std::to_string(p.param.level);
                         });

}  // namespace
}  // namespace ape::test
