// An APE file's PCM as a PcmSource: the samples the decoder gives (in any
// read size, on one thread or several, from a seek), the file's format and
// length, damage told once the end is read, and refusals naming the file.
#include "ape/convert/ape_pcm_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// 222,185 blocks; at 3 bytes each the PCM is 666,555 bytes.
constexpr int32_t kBlocks = 3 * 73728 + 1001;  // several frames, the last one short

class ApeSource : public ::testing::Test {
 protected:
  void SetUp() override {
    // 24-bit mono makes a block 3 bytes, the factor used throughout these tests to turn blocks
    // into bytes.
    pcm_ = MakePcm(Signal::Music, 24, 1, kBlocks, 5);
    ASSERT_EQ(EncodeFile(dir_.Path("a.ape"), pcm_, PcmFormat(24, 1, 48000), {}), 0);
  }

  // Read counts in blocks and returns 0 at the end, so the buffer holds chunk * 3 bytes and got *
  // 3 of them are kept.
  std::vector<uint8_t> ReadAll(PcmSource* source, int64_t chunk) {
    std::vector<uint8_t> out, buffer(static_cast<size_t>(chunk) * 3);
    for (int64_t got; (got = source->Read(buffer.data(), chunk)) != 0;) {
      EXPECT_GT(got, 0) << source->Error();
      // EXPECT_GT only records the failure; without the break a negative count would give insert a
      // reversed range.
      if (got < 0) break;
      out.insert(out.end(), buffer.begin(), buffer.begin() + got * 3);
    }
    return out;
  }

  TempDir dir_;
  std::vector<uint8_t> pcm_;
};

TEST_F(ApeSource, GivesTheFilesSamplesAndFormat) {
  for (const int32_t threads : {1, 3}) {
    // Neither size divides 73728 blocks evenly, so some reads cross from one frame into the next.
    for (const int64_t chunk : {int64_t{1000}, int64_t{65536}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(chunk));
      std::string error;
      std::unique_ptr<ApePcmSource> source = ApePcmSource::Open(dir_.Path("a.ape"), threads, &error);
      ASSERT_NE(source, nullptr) << error;
      EXPECT_EQ(source->Kind(), InputKind::Ape);
      EXPECT_EQ(source->Format().sampleRate, 48000);
      EXPECT_EQ(source->Format().channels, 1);
      EXPECT_EQ(source->Format().bitsPerSample, 24);
      EXPECT_EQ(source->TotalBlocks(), kBlocks);
      EXPECT_TRUE(ReadAll(source.get(), chunk) == pcm_);
      const JobResult damage = source->Damage();
      EXPECT_EQ(damage.status, kJobOk);
      EXPECT_EQ(damage.framesFailed, 0);
      EXPECT_EQ(damage.totalBlocks, kBlocks);
    }
  }
}

TEST_F(ApeSource, SeeksToAnyBlock) {
  std::string error;
  std::unique_ptr<ApePcmSource> source = ApePcmSource::Open(dir_.Path("a.ape"), 1, &error);
  ASSERT_NE(source, nullptr) << error;
  // After the first jump to the last block each seek goes backwards, so none can be met by just
  // reading on.
  for (const int64_t block : {int64_t{kBlocks - 1}, int64_t{73728}, int64_t{12345}, int64_t{0}}) {
    ASSERT_TRUE(source->Seek(block)) << source->Error();
    uint8_t sample[3 * 7];
    const int64_t got = source->Read(sample, 7);
    // At the last block only 1 of the 7 asked for is left: min(7, 222185 - 222184) = 1.
    ASSERT_EQ(got, std::min<int64_t>(7, kBlocks - block)) << block;
    EXPECT_TRUE(std::equal(sample, sample + got * 3, pcm_.begin() + block * 3)) << block;
  }
  EXPECT_FALSE(source->Seek(kBlocks + 1));
}

// A frame that fails comes as silence, the rest as it was, and Damage()
// names it (once read, and again when asked again).
TEST_F(ApeSource, DamagedFrameIsSilenceAndTold) {
  std::vector<uint8_t> bytes = ReadFileBytes(dir_.Path("a.ape"));
  // Changes one byte in the middle of the file; the checks below need it to fall in the data of a
  // single frame.
  bytes[bytes.size() / 2] ^= 0x5A;
  WriteFileBytes(dir_.Path("bad.ape"), bytes);
  std::string error;
  std::unique_ptr<ApePcmSource> source = ApePcmSource::Open(dir_.Path("bad.ape"), 1, &error);
  ASSERT_NE(source, nullptr) << error;
  const std::vector<uint8_t> got = ReadAll(source.get(), 4096);
  // The failed frame must keep its length: the ranges below index got and pcm_ with the same
  // offsets.
  ASSERT_EQ(got.size(), pcm_.size());
  const JobResult damage = source->Damage();
  EXPECT_EQ(damage.status, kJobFramesFailed);
  ASSERT_EQ(damage.framesFailed, 1);
  ASSERT_EQ(damage.failedFrames.size(), 1u);
  const auto frame = static_cast<size_t>(damage.blocksPerFrame) * 3;
  const size_t from = static_cast<size_t>(damage.failedFrames[0]) * frame;
  // The min matters when the failed frame is the short last one. With 73728 blocks per frame,
  // frame 1 covers bytes 221184 to 442368.
  const size_t to = std::min(from + frame, pcm_.size());
  EXPECT_TRUE(std::all_of(got.begin() + from, got.begin() + to, [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(got.begin(), got.begin() + from, pcm_.begin()));
  EXPECT_TRUE(std::equal(got.begin() + to, got.end(), pcm_.begin() + to));
  EXPECT_EQ(source->Damage().framesFailed, 1);
  EXPECT_FALSE(DescribeProblems(damage).empty());
}

TEST_F(ApeSource, RefusalsNameTheFile) {
  // One file exists but holds no APE data, the other does not exist, so two different failures
  // must both carry the name.
  WriteFileBytes(dir_.Path("not.ape"), std::vector<uint8_t>(100, 'x'));
  for (const std::string name : {"not.ape", "missing.ape"}) {
    std::string error;
    EXPECT_EQ(ApePcmSource::Open(dir_.Path(name), 1, &error), nullptr);
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace ape::test
