// Frames that fail their check come out as silence of their full length and
// every other frame comes out exact, whatever the size of the GetData calls,
// also when frames take several calls and failures follow each other (each
// failure rewrites the ring, so the room for the next frame must be counted
// again).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ape/encoder/compressor.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

constexpr int32_t kBlocksPerFrame = 8192;
constexpr int32_t kFrames = 9;
constexpr size_t kSeekTableAt = 76;  // first seek entry of a 3990 file without a stored header

uint32_t SeekEntry(const std::vector<uint8_t>& file, size_t frame) {
  const size_t at = kSeekTableAt + 4 * frame;
  return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
}

struct Case {
  int32_t chunkBlocks;
  std::vector<int> damaged;
};

class FailedFrames : public ::testing::TestWithParam<Case> {};

TEST_P(FailedFrames, SilenceExactlyWhereFramesFailed) {
  const Case& c = GetParam();
  TempDir dir;
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, kFrames * kBlocksPerFrame - 100);
  EncoderOptions options;
  options.blocksPerFrame = kBlocksPerFrame;
  ASSERT_EQ(0, EncodeFile(dir.Path("good.ape"), pcm, PcmFormat(16, 2), options));
  std::vector<uint8_t> file = ReadFileBytes(dir.Path("good.ape"));
  for (int frame : c.damaged) {
    const size_t begin = SeekEntry(file, static_cast<size_t>(frame));
    const size_t end = frame + 1 < kFrames ? SeekEntry(file, static_cast<size_t>(frame) + 1) : file.size();
    file[(begin + 8 + end) / 2] ^= 0x10;
  }
  WriteFileBytes(dir.Path("bad.ape"), file);

  const Decoded d = DecodeFile(dir.Path("bad.ape"), -1, -1, c.chunkBlocks);
  ASSERT_EQ(d.pcm.size(), pcm.size());
  EXPECT_EQ(d.failedFrames, std::vector<int32_t>(c.damaged.begin(), c.damaged.end()));
  const size_t frameBytes = static_cast<size_t>(kBlocksPerFrame) * 4;
  for (int frame = 0; frame < kFrames; ++frame) {
    const size_t begin = static_cast<size_t>(frame) * frameBytes;
    const size_t size = std::min(frameBytes, pcm.size() - begin);
    const bool failed = std::find(c.damaged.begin(), c.damaged.end(), frame) != c.damaged.end();
    const std::vector<uint8_t> want = failed ? std::vector<uint8_t>(size, 0)
                                             : std::vector<uint8_t>(pcm.begin() + begin, pcm.begin() + begin + size);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), d.pcm.begin() + begin))
        << "frame " << frame << (failed ? " (failed) is not silence" : " differs");
  }
}

INSTANTIATE_TEST_SUITE_P(Chunks, FailedFrames,
                         ::testing::Values(Case{1000, {3, 5, 6}}, Case{4096, {3, 5, 6}}, Case{777, {1, 2, 3, 8}},
                                           Case{20000, {0, 4}}, Case{8192, {2, 7}}),
                         [](const ::testing::TestParamInfo<Case>& p) {
                           std::string name = "chunk" + std::to_string(p.param.chunkBlocks) + "_failed";
                           for (int f : p.param.damaged) name += "_" + std::to_string(f);
                           return name;
                         });

}  // namespace
}  // namespace ape::test
