// What apetool play says about a damaged file while it plays on: each
// frame played as silence with its time, a file cut short with what is
// lost, a stored WAV header that disagrees; exit status 2. A file the
// decoder refuses at set-up fails once, with the reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "codec_test_support.h"
#include "host_test_support.h"
#include "legacy_file_writer.h"

namespace {

using host_test::Quote;
using host_test::RunCommand;

constexpr int32_t kBlocksPerFrame = 4096;
constexpr int32_t kFrames = 11;
constexpr int32_t kBlocks = (kFrames - 1) * kBlocksPerFrame + 1234;
constexpr size_t kSeekTable = 52 + 24;

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

class PlayReport : public ::testing::Test {
 protected:
  void SetUp() override {
    pcm_ = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, kBlocks);
    ape::EncoderOptions options;
    options.blocksPerFrame = kBlocksPerFrame;
    std::vector<uint8_t> header(44);
    ape::WaveFormatEx format = ape::test::PcmFormat(16, 2);
    ape::FillWaveHeader(header.data(), kBlocks * 4, &format, 0);
    ASSERT_EQ(0, ape::test::EncodeFile(dir_.Path("good.ape"), pcm_, format, options, &header));
    good_ = ape::test::ReadFileBytes(dir_.Path("good.ape"));
  }
  size_t FrameStart(int32_t f) const { return Get32(good_, kSeekTable + 4 * static_cast<size_t>(f)); }
  host_test::RunResult Play(const std::vector<uint8_t>& bytes, const std::string& options = "") {
    ape::test::WriteFileBytes(path_, bytes);
    return RunCommand(Quote(host_test::BinaryPath("apetool")) + " play -q " + options + " " + Quote(path_));
  }

  ape::test::TempDir dir_;
  std::string path_ = dir_.Path("bad.ape");
  std::vector<uint8_t> pcm_, good_;
};

TEST_F(PlayReport, DamageIsListedAndPlayingGoesOn) {
  std::vector<uint8_t> frame3 = good_;
  frame3[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  std::vector<uint8_t> rate = good_;
  rate[kSeekTable + 4 * kFrames + 24] = 0x45;  // the stored header follows the seek table
  const size_t cut = (FrameStart(7) + FrameStart(8)) / 2;
  const std::string at = "apetool play: " + path_ + ": ";
  struct Case {
    const char* label;
    std::vector<uint8_t> bytes;
    std::string err;
  };
  const Case cases[] = {
      {"whole", good_, ""},
      {"failed_frame", frame3, at + "frame 3 (0:00.278-0:00.371) failed its check and plays as silence\n"},
      {"truncated", std::vector<uint8_t>(good_.begin(), good_.begin() + long(cut)),
       at + "truncated: the file ends inside frame 7 of 11, " + std::to_string(good_.size() - cut) +
           " bytes are missing; 0:00.650-0:00.956 plays as silence\n"},
      {"stored_header", rate, at + "sample rate 44101 Hz in the stored WAV header, 44100 Hz in the APE header\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const host_test::RunResult r = Play(c.bytes);
    EXPECT_EQ(r.status, c.err.empty() ? 0 : 2);
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(PlayReport, AFailedFrameASeekLandsInIsReportedOnce) {
  std::vector<uint8_t> frame3 = good_;
  frame3[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  const std::string played = dir_.Path("played.wav");
  const host_test::RunResult r = Play(frame3, "--seek 0.3 -o " + Quote(played));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "apetool play: " + path_ + ": frame 3 (0:00.278-0:00.371) failed its check and plays as silence\n");
  // From block 13230 on: the rest of frame 3 silent, then the music.
  const std::vector<uint8_t> wav = ape::test::ReadFileBytes(played);
  ASSERT_EQ(wav.size(), 44 + (kBlocks - 13230) * 4u);
  const size_t silent = (16384 - 13230) * 4u;
  EXPECT_TRUE(std::all_of(wav.begin() + 44, wav.begin() + 44 + long(silent), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(wav.begin() + 44 + long(silent), wav.end(), pcm_.begin() + 16384 * 4));
}

// A CUE track over a damaged file tells its failed frames as the APE input
// does, and only those inside the track.
TEST_F(PlayReport, ACueTrackTellsItsFailedFrames) {
  std::vector<uint8_t> damaged = good_;
  damaged[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  damaged[(FrameStart(8) + FrameStart(9)) / 2] ^= 0x08;
  ape::test::WriteFileBytes(path_, damaged);
  // Track 2 starts at 0.5 s (block 22050, inside frame 5): frame 8 is in it,
  // frame 3 is not.
  const std::string sheet = dir_.Path("album.cue");
  ape::test::WriteFileBytes(sheet, [] {
    const std::string text =
        "FILE \"bad.ape\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:00:37\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  const host_test::RunResult r =
      RunCommand(Quote(host_test::BinaryPath("apetool")) + " play -q " + Quote(sheet + "|2"));
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "apetool play: " + sheet + "|2: frame 8 (0:00.743-0:00.835) failed its check and plays as silence\n");
}

// A CUE track over a legacy file (version 3800) with a damaged frame plays
// whole, the frame as silence of its full length, and is told as decode
// tells it, with status 2 for both.
TEST_F(PlayReport, ALegacyCueTrackPlaysWholeWithItsFailedFrame) {
  legacy_test::LegacyFileOptions options;
  options.version = 3800;
  options.level = 2000;
  const int32_t frame = legacy_test::BlocksPerFrameFor(3800, 2000);
  for (int32_t i = 0; i < 4 * frame + 100; ++i) {
    options.samples.push_back(static_cast<int32_t>(8000 * std::sin(i * 0.01)));
    options.samples.push_back(static_cast<int32_t>(5000 * std::sin(i * 0.013)));
  }
  legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(options);
  file.bytes[(file.frameOffsets[1] + file.frameOffsets[2]) / 2] ^= 0x40;
  ape::test::WriteFileBytes(path_, file.bytes);
  const std::string sheet = dir_.Path("bad.cue");
  ape::test::WriteFileBytes(sheet, [] {
    const std::string text = "FILE \"bad.ape\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  const std::string apetool = Quote(host_test::BinaryPath("apetool"));
  const std::string played = dir_.Path("played.wav"), decoded = dir_.Path("decoded.wav");
  const host_test::RunResult play = RunCommand(apetool + " play -q " + Quote(sheet + "|1") + " -o " + Quote(played));
  EXPECT_EQ(play.status, 2) << play.err;
  EXPECT_NE(play.err.find("frame 1 (0:00.208-0:00.417) failed its check and plays as silence"), std::string::npos)
      << play.err;
  const host_test::RunResult decode = RunCommand(apetool + " decode -q " + Quote(sheet + "|1") + " -o " + Quote(decoded));
  EXPECT_EQ(decode.status, 2) << decode.err;
  const std::vector<uint8_t> wav = ape::test::ReadFileBytes(played);
  ASSERT_EQ(wav.size(), 44 + file.pcm.size());
  std::vector<uint8_t> expected = file.pcm;
  std::fill(expected.begin() + frame * 4, expected.begin() + 2 * frame * 4, 0);
  EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), expected.begin()));
  const std::vector<uint8_t> wavDecoded = ape::test::ReadFileBytes(decoded);
  ASSERT_EQ(wavDecoded.size(), wav.size());
  EXPECT_TRUE(std::equal(wavDecoded.begin() + 44, wavDecoded.end(), expected.begin()));
}

TEST_F(PlayReport, AFileTheDecoderRefusesFailsOnceWithTheReason) {
  std::vector<uint8_t> level = good_;
  level[52] = uint8_t(6000 & 0xFF);  // the header's compression level, after the descriptor
  level[53] = uint8_t(6000 >> 8);
  const host_test::RunResult r = Play(level);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "apetool play: " + path_ +
                       ": cannot play as APE: compression level 6000 is not one the decoder of version 3990 files "
                       "knows\n");
}

}  // namespace
