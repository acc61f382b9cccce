// Frames that fail their check come out as silence of their full length and
// every other frame comes out exact, whatever the size of the GetData calls,
// also when frames take several calls and failures follow each other (each
// failure rewrites the ring, so the room for the next frame must be counted
// again).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/encoder/compressor.h"
#include "ape/factory/decoder_factory.h"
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

// A range that starts inside a damaged frame, positioned by an explicit
// first seek to its start (as the CUE input does): the leading blocks are
// decoded once, so the frame is counted once, and the range comes out as
// it should.
TEST(FailedFrames, FirstSeekToTheStartDecodesTheLeadIn) {
  TempDir dir;
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, kFrames * kBlocksPerFrame - 100);
  EncoderOptions options;
  options.blocksPerFrame = kBlocksPerFrame;
  ASSERT_EQ(0, EncodeFile(dir.Path("good.ape"), pcm, PcmFormat(16, 2), options));
  std::vector<uint8_t> file = ReadFileBytes(dir.Path("good.ape"));
  file[(SeekEntry(file, 3) + 8 + SeekEntry(file, 4)) / 2] ^= 0x10;
  WriteFileBytes(dir.Path("bad.ape"), file);

  const int32_t start = 3 * kBlocksPerFrame + 1000, finish = 6 * kBlocksPerFrame;
  int32_t error = 0;
  auto* info = new ApeInfo(&error, Utf8ToWide(dir.Path("bad.ape").c_str()).get());
  ASSERT_EQ(error, 0);
  std::unique_ptr<Decompressor> decoder(CreateDecompressor(info, start, finish, &error));
  ASSERT_NE(decoder, nullptr);
  ASSERT_EQ(decoder->Seek(0), 0);
  std::vector<uint8_t> out(static_cast<size_t>(finish - start) * 4);
  int32_t got = 0;
  decoder->GetData(out.data(), finish - start, &got);
  ASSERT_EQ(got, finish - start);
  auto* frames = dynamic_cast<FrameDecompressor*>(decoder.get());
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->FailedFrameCount(), 1);
  EXPECT_EQ(frames->FailedFrames(), std::vector<int32_t>{3});
  // The rest of the damaged frame is silence, the frames after it exact.
  const size_t restOfFrame = static_cast<size_t>(kBlocksPerFrame - 1000) * 4;
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + restOfFrame, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(out.begin() + restOfFrame, out.end(), pcm.begin() + 4 * kBlocksPerFrame * 4));
}

}  // namespace
}  // namespace ape::test
