// apetool decode, verify and info as a user runs them on standard input and
// on parts of a file, and what verify reports about damage, also as JSON.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// The binary from the build tree. Tests pass it to the shell unquoted, so the build path must hold
// no spaces.
const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";

using ToolRun = ShellRun;
ToolRun Shell(const TempDir& dir, const std::string& command) { return RunShell(dir, command); }

// Single quotes keep the shell from splitting or expanding a path; the path itself must not
// contain one.
std::string Q(const std::string& s) { return "'" + s + "'"; }

// Small frames give many of them from little audio, so a test can damage one and see the others
// survive.
constexpr int32_t kBlocksPerFrame = 4096;
// 42194 blocks: ten full frames and a short eleventh, about 0.957 seconds at 44100 Hz.
constexpr int32_t kBlocks = 10 * kBlocksPerFrame + 1234;

// Encodes one WAV file and keeps its samples, the full WAV and the APE bytes in memory, so tests
// can derive damaged copies and expected parts from them.
class ToolReports : public ::testing::Test {
 protected:
  void SetUp() override {
    pcm_ = MakePcm(Signal::Music, 16, 2, kBlocks);
    EncoderOptions options;
    options.blocksPerFrame = kBlocksPerFrame;
    wav_ = std::vector<uint8_t>(44);
    WaveFormatEx format = PcmFormat(16, 2);
    // At this point wav_ is the bare 44-byte header, which EncodeFile receives to store in the APE
    // file. The samples are appended after that call, which turns wav_ into the complete file a
    // decode must give back.
    FillWaveHeader(wav_.data(), kBlocks * 4, &format, 0);
    ASSERT_EQ(0, EncodeFile(dir_.Path("a.ape"), pcm_, format, options, &wav_));
    wav_.insert(wav_.end(), pcm_.begin(), pcm_.end());
    WriteFileBytes(dir_.Path("a.wav"), wav_);
    ape_ = ReadFileBytes(dir_.Path("a.ape"));
  }
  // The part [first, end) as its own WAV file.
  std::vector<uint8_t> PartWav(int64_t first, int64_t end) const {
    // A part gets a header of its own with the shorter data size, not a copy of the original one.
    // Blocks are 4 bytes: [10, 20) gives 40 bytes of samples.
    std::vector<uint8_t> out(44);
    WaveFormatEx format = PcmFormat(16, 2);
    FillWaveHeader(out.data(), static_cast<int32_t>((end - first) * 4), &format, 0);
    out.insert(out.end(), pcm_.begin() + first * 4, pcm_.begin() + end * 4);
    return out;
  }
  // Reads entry f, from 0 to 10, of the table of 4-byte little-endian offsets that starts at byte
  // 76. The top byte is widened before the shift, as shifting it as an int could reach the sign
  // bit.
  size_t FrameStart(int32_t f) const {
    const size_t at = 76 + 4 * static_cast<size_t>(f);
    return ape_[at] | ape_[at + 1] << 8 | ape_[at + 2] << 16 | size_t{ape_[at + 3]} << 24;
  }

  TempDir dir_;
  std::vector<uint8_t> pcm_, wav_, ape_;
};

TEST_F(ToolReports, StandardInputIsReadByDecodeVerifyAndInfo) {
  std::vector<uint8_t> damaged = ape_;
  // The midpoint between the starts of frames 3 and 4 lies well inside frame 3, so one flipped bit
  // there harms no neighbour.
  damaged[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  WriteFileBytes(dir_.Path("bad.ape"), damaged);
  WriteFileBytes(dir_.Path("text.txt"), std::vector<uint8_t>(3000, 'x'));
  const std::string a = Q(dir_.Path("a.ape")), w = Q(dir_.Path("a.wav")), t = kTool;
  struct Case {
    std::string command;
    int status;
    std::string out;  // a part of standard output
    std::string err;  // all of standard error
  };
  // In a pipeline the shell reports the status of the last command, so the first case passes when
  // cmp finds no difference. In the FIFO case cat runs in the background, because opening a FIFO
  // waits until the other end is opened as well.
  const Case cases[] = {
      {"cat " + a + " | " + t + " decode -q - - | cmp - " + w, 0, "", ""},
      {"cat " + a + " | " + t + " verify -", 0, "11 frames checked, 0 failed", ""},
      {"cat " + a + " | " + t + " info -", 0, "standard input", ""},
      {"cat " + Q(dir_.Path("bad.ape")) + " | " + t + " verify -q -", 2, "",
       "apetool verify: -: frame 3 (0:00.278-0:00.371) failed its check\n"},
      {"cat " + Q(dir_.Path("text.txt")) + " | " + t + " verify -", 1, "",
       "apetool verify: standard input: not an APE file\n"},
      {t + " verify - < /dev/null", 1, "", "apetool verify: standard input: not an APE file\n"},
      // A FIFO named as the input is read to its end like standard input.
      {"mkfifo " + Q(dir_.Path("fifo")) + " && (cat " + a + " > " + Q(dir_.Path("fifo")) + " &) && " + t +
           " verify " + Q(dir_.Path("fifo")),
       0, "11 frames checked, 0 failed", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const ToolRun r = Shell(dir_, c.command);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.out.find(c.out), std::string::npos) << r.out;
    EXPECT_EQ(r.err, c.err);
  }
}

TEST_F(ToolReports, DecodeWritesThePartAsked) {
  struct Case {
    std::string options;
    int64_t first, end;
  };
  // Times turn into blocks at 44100 Hz: 0:00.5 is block 22050. A minus counts back from the end,
  // so -0:00.1 is 4410 blocks before it. A plus on --until counts from the start of the part: 4096
  // + 4096 = 8192.
  const Case cases[] = {
      {"--skip 1000 --until 2000", 1000, 2000},
      {"--skip 0:00.5", 22050, kBlocks},
      {"--until=-0:00.1", 0, kBlocks - 4410},
      {"--skip 4096 --until +4096", 4096, 8192},
      {"--skip=-100", kBlocks - 100, kBlocks},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    // The same output name serves every round, so -f is needed from the second one on.
    const ToolRun r = Shell(dir_, kTool + " decode -q -f " + c.options + " " + Q(dir_.Path("a.ape")) + " -o " +
                                      Q(dir_.Path("part.wav")));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(ReadFileBytes(dir_.Path("part.wav")) == PartWav(c.first, c.end));
  }
  // Through pipes both ways.
  const ToolRun r = Shell(dir_, "cat " + Q(dir_.Path("a.ape")) + " | " + kTool + " decode -q --skip 10 --until 20 - -");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::vector<uint8_t>(r.out.begin(), r.out.end()) == PartWav(10, 20));
}

// 0:01 is block 44100, past the 42194 there are. The length is cut to milliseconds and not
// rounded: 0.9567 seconds prints as 0:00.956. The output must not be left behind empty.
TEST_F(ToolReports, APartOutsideTheAudioIsOneLineAndNoOutput) {
  const ToolRun r = Shell(dir_, kTool + " decode --skip 0:01 " + Q(dir_.Path("a.ape")) + " -o " +
                                    Q(dir_.Path("part.wav")));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "apetool decode: " + dir_.Path("a.ape") +
                       ": start 0:01 lies at or past the end (the audio lasts 0:00.956)\n");
  EXPECT_FALSE(FileExists(dir_.Path("part.wav")));
}

// One intact file and three kinds of damage go through a single run: a broken frame with a changed
// stored header, a cut file, and a level the decoder refuses.
TEST_F(ToolReports, VerifyJsonCarriesEveryFinding) {
  std::vector<uint8_t> frame = ape_;
  frame[(FrameStart(3) + FrameStart(4)) / 2] ^= 0x08;
  // The 11 table entries take 44 bytes after byte 76, so the stored WAV header starts at 120 and
  // its sample rate at 144. 44100 is AC44 in hex, so a low byte of 45 makes 44101.
  frame[76 + 4 * 11 + 24] = 0x45;  // the stored header's sample rate: 44101
  WriteFileBytes(dir_.Path("frame.ape"), frame);
  // Half of frame 7 remains, so frames 0 to 6 are whole and 7 is the first one lost.
  const size_t cut = (FrameStart(7) + FrameStart(8)) / 2;
  WriteFileBytes(dir_.Path("cut.ape"), std::vector<uint8_t>(ape_.begin(), ape_.begin() + static_cast<long>(cut)));
  std::vector<uint8_t> level = ape_;
  level[52] = 0x70;  // compression level 6000 (0x1770)
  level[53] = 0x17;
  WriteFileBytes(dir_.Path("level.ape"), level);
  const ToolRun r = Shell(dir_, kTool + " verify -j 1 --json " + Q(dir_.Path("a.ape")) + " " + Q(dir_.Path("frame.ape")) +
                                    " " + Q(dir_.Path("cut.ape")) + " " + Q(dir_.Path("level.ape")));
  EXPECT_EQ(r.status, 1);  // the worst: a file the decoder refuses
  EXPECT_EQ(r.err, "apetool verify: " + dir_.Path("level.ape") +
                       ": cannot decode: compression level 6000 is not one the decoder of version 3990 files knows\n");
  // Standard output must hold nothing but the JSON, or parse throws. The entries follow the order
  // of the operands.
  const nlohmann::json report = nlohmann::json::parse(r.out);
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0]["status"], "ok");
  EXPECT_EQ(report[0]["problems"], nlohmann::json::array());
  EXPECT_EQ(report[0]["truncated"], nullptr);

  const nlohmann::json& damaged = report[1];
  EXPECT_EQ(damaged["status"], "failed");
  EXPECT_EQ(damaged["framesFailed"], 1);
  // Frame 3 starts at block 3 * 4096 = 12288. The end is exclusive and equals the start of frame
  // 4.
  EXPECT_EQ(damaged["failures"], nlohmann::json::parse(R"([{"frame": 3, "firstBlock": 12288, "endBlock": 16384,
                                                            "start": "0:00.278", "end": "0:00.371"}])"));
  ASSERT_EQ(damaged["headerMismatches"].size(), 1u);
  EXPECT_EQ(damaged["headerMismatches"][0]["field"], "sample rate");
  EXPECT_EQ(damaged["headerMismatches"][0]["stored"], 44101);
  EXPECT_EQ(damaged["headerMismatches"][0]["expected"], 44100);

  const nlohmann::json& cutShort = report[2];
  EXPECT_EQ(cutShort["status"], "failed");
  EXPECT_EQ(cutShort["truncated"]["missingBytes"], ape_.size() - cut);
  EXPECT_EQ(cutShort["truncated"]["firstLostFrame"], 7);
  // Block 7 * 4096 = 28672 lies at 0.650 seconds. The loss runs from there to the end, 42194 -
  // 28672 = 13522 blocks, and includes the half frame still in the file.
  EXPECT_EQ(cutShort["truncated"]["lostFrom"], "0:00.650");
  EXPECT_EQ(cutShort["truncated"]["lostBlocks"], kBlocks - 7 * kBlocksPerFrame);
  ASSERT_EQ(cutShort["problems"].size(), 1u);

  EXPECT_EQ(report[3]["status"], "error");
}

}  // namespace
}  // namespace ape::test
