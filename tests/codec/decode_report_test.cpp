// What decode and verify report about a damaged file: each failed frame
// with its time, a cut file with what is lost, a stored WAV header that
// disagrees with the APE header, and a file the decoder refuses at set-up
// once, with the reason.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "legacy_file_writer.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

constexpr int32_t kBlocksPerFrame = 4096;
constexpr int32_t kFrames = 11;
constexpr int32_t kBlocks = (kFrames - 1) * kBlocksPerFrame + 1234;
constexpr size_t kSeekTable = 52 + 24;  // after the descriptor and the header

// Outputs are written over again from case to case.
DecodeOptions Threads(int32_t threads) {
  DecodeOptions options;
  options.threads = threads;
  options.force = true;
  return options;
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

class DamagedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    pcm_ = MakePcm(Signal::Music, 16, 2, kBlocks);
    EncoderOptions options;
    options.blocksPerFrame = kBlocksPerFrame;
    // A stored header (the canonical one) and 6 bytes after the samples.
    header_ = std::vector<uint8_t>(44);
    WaveFormatEx format = PcmFormat(16, 2);
    FillWaveHeader(header_.data(), kBlocks * 4, &format, 6);
    ASSERT_EQ(0, EncodeFile(dir_.Path("good.ape"), pcm_, format, options, &header_, {1, 2, 3, 4, 5, 6}));
    good_ = ReadFileBytes(dir_.Path("good.ape"));
  }
  // Frame `f` starts here in the file (the stored header sits after the
  // seek table, so the table's offsets are the file's).
  size_t FrameStart(int32_t f) const { return Get32(good_, kSeekTable + 4 * static_cast<size_t>(f)); }
  std::string Write(const std::vector<uint8_t>& bytes) {
    WriteFileBytes(dir_.Path("bad.ape"), bytes);
    return dir_.Path("bad.ape");
  }

  TempDir dir_;
  std::vector<uint8_t> pcm_, header_, good_;
};

TEST_F(DamagedFile, AFailedFrameIsNamedWithItsTime) {
  std::vector<uint8_t> bytes = good_;
  bytes[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  const std::string bad = Write(bytes);
  for (int32_t threads : {1, 4}) {
    SCOPED_TRACE(threads);
    JobResult r = VerifyApeFile(bad.c_str(), nullptr, threads);
    EXPECT_EQ(r.status, kJobFramesFailed);
    EXPECT_EQ(DescribeProblems(r), std::vector<std::string>{"frame 3 (0:00.278-0:00.371) failed its check"});
    r = DecodeApeFile(bad.c_str(), dir_.Path("out.wav").c_str(), Threads(threads));
    EXPECT_EQ(r.status, kJobFramesFailed);
    EXPECT_EQ(DescribeProblems(r),
              std::vector<std::string>{"frame 3 (0:00.278-0:00.371) failed its check, written as silence"});
  }
}

// Cut inside frame 7, at its start, and inside the 6 bytes after the
// samples: the frames from the cut on are lost and said to be, the
// output keeps its length with silence in their place.
TEST_F(DamagedFile, ACutFileIsReportedAsTruncated) {
  const size_t framesEnd = good_.size() - 6;
  struct Case {
    const char* label;
    size_t size;
    std::vector<std::string> problems;
  };
  const Case cases[] = {
      {"inside_frame_7", (FrameStart(7) + FrameStart(8)) / 2,
       {"truncated: the file ends inside frame 7 of 11, " + std::to_string(good_.size() - (FrameStart(7) + FrameStart(8)) / 2) +
        " bytes are missing; 0:00.650-0:00.956 is lost"}},
      // Frame 8's last word runs into frame 9's first bytes.
      {"at_frame_9", FrameStart(9),
       {"truncated: the file ends inside frame 8 of 11, " + std::to_string(good_.size() - FrameStart(9)) +
        " bytes are missing; 0:00.743-0:00.956 is lost"}},
      {"after_the_frames", framesEnd + 2, {"truncated: 4 bytes are missing at the end of the file"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string bad = Write(std::vector<uint8_t>(good_.begin(), good_.begin() + static_cast<long>(c.size)));
    JobResult r = VerifyApeFile(bad.c_str(), nullptr, 4);
    EXPECT_EQ(r.status, kJobFramesFailed);
    EXPECT_EQ(DescribeProblems(r), c.problems);
    r = DecodeApeFile(bad.c_str(), dir_.Path("out.wav").c_str(), Threads(1));
    EXPECT_EQ(r.status, kJobFramesFailed) << r.message;
    const std::vector<uint8_t> out = ReadFileBytes(dir_.Path("out.wav"));
    // Header and samples; the bytes after them are gone with the end.
    ASSERT_EQ(out.size(), 44 + pcm_.size());
    EXPECT_TRUE(std::equal(header_.begin(), header_.end(), out.begin()));
    const size_t whole = r.firstLostFrame >= 0 ? size_t(r.firstLostFrame) * kBlocksPerFrame * 4 : pcm_.size();
    EXPECT_TRUE(std::equal(pcm_.begin(), pcm_.begin() + static_cast<long>(whole), out.begin() + 44));
    EXPECT_TRUE(std::all_of(out.begin() + 44 + static_cast<long>(whole), out.end(), [](uint8_t b) { return b == 0; }));
  }
}

TEST_F(DamagedFile, AStoredHeaderThatDisagreesIsCaughtByVerify) {
  const size_t header = kSeekTable + 4 * kFrames;  // the stored header follows the seek table
  ASSERT_EQ(std::string(good_.begin() + header, good_.begin() + header + 4), "RIFF");
  struct Case {
    size_t at;
    uint8_t value;
    std::string problem;
  };
  const Case cases[] = {
      {24, 0x45, "sample rate 44101 Hz in the stored WAV header, 44100 Hz in the APE header"},
      {22, 1, "channels 1 in the stored WAV header, 2 in the APE header"},
      {34, 8, "bits per sample 8 in the stored WAV header, 16 in the APE header"},
      {32, 2, "block align 2 bytes in the stored WAV header, 4 bytes in the APE header"},
      {43, 1, "data length " + std::to_string(kBlocks * 4 + (1 << 24)) +
                  " bytes in the stored WAV header, " + std::to_string(kBlocks * 4) + " bytes in the APE header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    std::vector<uint8_t> bytes = good_;
    bytes[header + c.at] = c.value;
    const std::string bad = Write(bytes);
    JobResult r = VerifyApeFile(bad.c_str());
    EXPECT_EQ(r.status, kJobFramesFailed);
    EXPECT_EQ(r.framesFailed, 0);
    EXPECT_EQ(DescribeProblems(r), std::vector<std::string>{c.problem});
    // Decoding restores what was stored, and says it disagrees.
    r = DecodeApeFile(bad.c_str(), dir_.Path("out.wav").c_str(), Threads(1));
    EXPECT_EQ(r.status, kJobFramesFailed);
    EXPECT_EQ(DescribeProblems(r), std::vector<std::string>{c.problem + ", written as stored"});
    EXPECT_EQ(ReadFileBytes(dir_.Path("out.wav"))[c.at], c.value);
  }
}

// A file whose header names what no decoder here sets up: one error with
// the reason, no frame reported.
TEST(RefusedFile, IsReportedOnceWithTheReason) {
  TempDir dir;
  legacy_test::LegacyFileOptions legacyOptions;
  legacyOptions.version = 3800;
  const int32_t perFrame = legacy_test::BlocksPerFrameFor(3800, 2000);
  for (int32_t i = 0; i < 2 * (2 * perFrame + 10); ++i) legacyOptions.samples.push_back(i % 200);
  std::vector<uint8_t> legacy = legacy_test::BuildLegacyFile(legacyOptions).bytes;
  EncoderOptions currentOptions;
  ASSERT_EQ(0, EncodeFile(dir.Path("current.ape"), MakePcm(Signal::Music, 16, 2, 5000), PcmFormat(16, 2), currentOptions));
  std::vector<uint8_t> current = ReadFileBytes(dir.Path("current.ape"));
  auto patch16 = [](std::vector<uint8_t> b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
    return b;
  };
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    std::string reason;
  };
  const Case cases[] = {
      // The older header: "MAC ", version, level; the current one: the
      // level opens the header after the 52-byte descriptor.
      {"legacy_level_5000", patch16(legacy, 6, 5000),
       "compression level 5000 is not one the decoder of version 3800 files knows"},
      {"legacy_level_6000", patch16(legacy, 6, 6000),
       "compression level 6000 is not one the decoder of version 3800 files knows"},
      {"current_level_6000", patch16(current, 52, 6000),
       "compression level 6000 is not one the decoder of version 3990 files knows"},
      {"version_3925", patch16(legacy, 4, 3925),
       "no decoder reads version 3925 files (they are read up to 3920 and from 3930 on)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.Path(std::string(c.label) + ".ape");
    WriteFileBytes(path, c.bytes);
    for (int32_t threads : {1, 4}) {
      JobResult r = VerifyApeFile(path.c_str(), nullptr, threads);
      EXPECT_EQ(r.status, kJobError);
      EXPECT_EQ(r.message, path + ": cannot decode: " + c.reason);
      EXPECT_EQ(r.framesFailed, 0);
      r = DecodeApeFile(path.c_str(), dir.Path("out.wav").c_str(), Threads(threads));
      EXPECT_EQ(r.message, path + ": cannot decode: " + c.reason);
      EXPECT_FALSE(FileExists(dir.Path("out.wav")));
    }
  }
}

TEST(UnreadableInput, SaysWhatIsWrongWithIt) {
  TempDir dir;
  WriteFileBytes(dir.Path("text.ape"), std::vector<uint8_t>(2000, 'x'));
  ASSERT_EQ(0, EncodeFile(dir.Path("good.ape"), MakePcm(Signal::Music, 16, 2, 5000), PcmFormat(16, 2), EncoderOptions{}));
  std::vector<uint8_t> good = ReadFileBytes(dir.Path("good.ape"));
  WriteFileBytes(dir.Path("header_cut.ape"), std::vector<uint8_t>(good.begin(), good.begin() + 60));
  const struct {
    std::string path;
    std::string message;
  } cases[] = {
      {dir.Path("text.ape"), dir.Path("text.ape") + ": not an APE file"},
      {dir.Path("header_cut.ape"),
       dir.Path("header_cut.ape") + ": truncated APE file (header data runs past the end of the file)"},
      {dir.path(), dir.path() + ": cannot open: it is a folder"},
  };
  for (const auto& c : cases) {
    const JobResult r = VerifyApeFile(c.path.c_str());
    EXPECT_EQ(r.status, kJobError);
    EXPECT_EQ(r.message, c.message);
  }
}

}  // namespace
}  // namespace ape::test
