// apetool encode, decode and verify on several threads give what one thread
// gives: the same bytes, the same failed frames, the same messages and
// status, also for damaged frames, a short last frame, a seek table that
// points outside the file and input of unknown length.
#include <algorithm>
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ape/encoder/compressor.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
constexpr size_t kSeekTableAt = 76;  // first seek entry of a 3990 file without a stored header

// What one command left behind; status is the exit code, or -1 if the command did not exit
// normally.
struct ToolRun {
  int status = -1;
  std::vector<uint8_t> out;
  std::string err;
};

// The parentheses make the redirections apply to a whole pipeline, such as the one that feeds a
// WAV file through cat. Input comes from /dev/null so that a command cannot wait for a terminal.
// Each call overwrites the two capture files, so their contents are read into the result before
// returning.
ToolRun Shell(const TempDir& dir, const std::string& command) {
  const std::string out = dir.Path("stdout.bin"), err = dir.Path("stderr.txt");
  const int raw = std::system(("(" + command + ") >'" + out + "' 2>'" + err + "' </dev/null").c_str());
  ToolRun run;
  // std::system returns a wait status, from which the exit code must be extracted; death by a
  // signal becomes -1.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadFileBytes(out);
  const auto e = ReadFileBytes(err);
  run.err.assign(e.begin(), e.end());
  return run;
}

// Reads the little-endian offset at which the given frame, counted from 0, starts. The file must
// have its seek table at kSeekTableAt, so it suits only files without a stored header.
uint32_t SeekEntry(const std::vector<uint8_t>& file, size_t frame) {
  const size_t at = kSeekTableAt + 4 * frame;
  return file[at] | (file[at + 1] << 8) | (file[at + 2] << 16) | (static_cast<uint32_t>(file[at + 3]) << 24);
}

struct Case {
  const char* name;
  int32_t bits, channels, blocks;
  int32_t level;
  std::vector<int> damaged;  // frames with a flipped bit in their middle
  bool seekPastEnd;          // the last seek entry points past the file (read
                             // in stream order, the frame is still whole)
};

// Frames are 1024 blocks long here: 7 * 1024 + 5 blocks make eight frames, the last with 5 blocks.
const Case kCases[] = {
    {"Stereo16", 16, 2, 9 * 1024 + 300, 2000, {}, false},
    {"Stereo16Damaged", 16, 2, 9 * 1024 + 300, 3000, {1, 6}, false},
    {"Mono8ShortLastFrameDamaged", 8, 1, 7 * 1024 + 5, 1000, {0, 4}, false},
    {"Stereo24Level5000", 24, 2, 5 * 1024, 5000, {3}, false},
    {"SeekTablePastTheEnd", 16, 2, 6 * 1024 + 10, 2000, {}, true},
};

class Threads : public ::testing::TestWithParam<Case> {};

// Encodes a good file, damages it as the row says, and takes the one-thread run as the reference
// for the others. What is compared is output, messages and exit status, so the order of messages
// counts too.
TEST_P(Threads, DecodeAndVerifyMatchOneThread) {
  const Case& c = GetParam();
  TempDir dir;
  EncoderOptions options;
  options.compressionLevel = c.level;
  options.blocksPerFrame = 1024;
  ASSERT_EQ(0, EncodeFile(dir.Path("good.ape"), MakePcm(Signal::Music, c.bits, c.channels, c.blocks),
                          PcmFormat(c.bits, c.channels), options));
  std::vector<uint8_t> file = ReadFileBytes(dir.Path("good.ape"));
  // Rounds up so that a short last frame counts: 9516 blocks give 10 frames, while exactly 5120
  // give 5.
  const size_t frames = static_cast<size_t>((c.blocks + 1023) / 1024);
  for (int frame : c.damaged) {
    const size_t begin = SeekEntry(file, static_cast<size_t>(frame));
    // The last frame has no following entry, so the end of the file bounds it.
    const size_t end = static_cast<size_t>(frame) + 1 < frames ? SeekEntry(file, static_cast<size_t>(frame) + 1)
                                                               : file.size();
    // Ensures that the byte changed next lies inside the frame and at least 8 bytes after its
    // start. A frame from 1000 to 2000 is hit at 1504.
    ASSERT_LT(begin + 8, end);
    file[(begin + 8 + end) / 2] ^= 0x10;
  }
  if (c.seekPastEnd) {
    const auto past = static_cast<uint32_t>(file.size() + 4096);
    // Overwrites only the last seek entry, low byte first; the frame data stays as it was.
    for (int i = 0; i < 4; ++i) file[kSeekTableAt + 4 * (frames - 1) + i] = static_cast<uint8_t>(past >> (8 * i));
  }
  const std::string ape = dir.Path("in.ape");
  WriteFileBytes(ape, file);

  const ToolRun one = Shell(dir, kTool + " decode -q -j 1 '" + ape + "' -");
  // Damaged frames must give status 2. The row with the bad seek entry has no damaged frames, so
  // it must still give 0.
  EXPECT_EQ(one.status, c.damaged.empty() ? 0 : 2) << one.err;
  const ToolRun verifyOne = Shell(dir, kTool + " verify -j1 '" + ape + "'");
  // 16 is more than the number of frames in any row, so some threads have no frame of their own.
  for (const char* jobs : {"2", "3", "16"}) {
    const ToolRun many = Shell(dir, kTool + " decode -q -j " + jobs + " '" + ape + "' -");
    EXPECT_EQ(one.status, many.status) << jobs;
    EXPECT_TRUE(one.out == many.out) << "-j " << jobs << ": output differs";
    EXPECT_EQ(one.err, many.err) << jobs;
    const ToolRun verify = Shell(dir, kTool + " verify -j" + jobs + " '" + ape + "'");
    EXPECT_EQ(verifyOne.status, verify.status) << jobs;
    EXPECT_EQ(verifyOne.out, verify.out) << jobs;
    EXPECT_EQ(verifyOne.err, verify.err) << jobs;
  }
  for (int frame : c.damaged) {
    // The space after the number keeps frame 1 from matching frame 10. Searching the one-thread
    // messages is enough, since the others were compared with them above.
    EXPECT_NE(std::string::npos, one.err.find("frame " + std::to_string(frame) + " ")) << one.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, Threads, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

// A canonical WAV file of the given PCM.
std::vector<uint8_t> Wav(const std::vector<uint8_t>& pcm, int32_t bits, int32_t channels) {
  std::vector<uint8_t> w;
  // Appends the lowest bytes of v, low byte first, as WAV fields require.
  const auto put = [&w](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  const auto align = static_cast<uint32_t>(channels * bits / 8);
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the fmt chunk and 8 for the
  // data chunk's header, 36 in all, plus the PCM.
  put(static_cast<uint32_t>(36 + pcm.size()), 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4);
  put(1, 2);
  put(static_cast<uint32_t>(channels), 2);
  put(44100, 4);
  put(44100 * align, 4);
  put(align, 2);
  put(static_cast<uint32_t>(bits), 2);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put(static_cast<uint32_t>(pcm.size()), 4);
  w.insert(w.end(), pcm.begin(), pcm.end());
  return w;
}

// The level is text because it goes straight into the command line.
struct EncodeCase {
  const char* name;
  int32_t bits, channels, blocks;
  const char* level;
  bool fromStdin;
};

// The tool's frames are 294912 blocks long, so these make 1 to 4 frames,
// the last one short.
const EncodeCase kEncodeCases[] = {
    {"OneShortFrame", 16, 2, 50000, "2000", false},
    {"Stereo16Level1000", 16, 2, 3 * 294912 + 777, "1000", false},
    {"Mono8Level3000", 8, 1, 2 * 294912 + 1, "3000", false},
    {"Stereo24Level4000", 24, 2, 2 * 294912 + 4096, "4000", false},
    {"StandardInputLevel5000", 16, 2, 2 * 294912 + 99, "5000", true},
};

class EncodeThreads : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeThreads, FileMatchesOneThread) {
  const EncodeCase& c = GetParam();
  TempDir dir;
  const std::string wav = dir.Path("in.wav");
  WriteFileBytes(wav, Wav(MakePcm(Signal::Music, c.bits, c.channels, c.blocks), c.bits, c.channels));
  const auto encode = [&](const char* jobs, const std::string& out) {
    // With fromStdin the tool reads from a pipe, which cannot tell it the length in advance.
    const std::string input = c.fromStdin ? "cat '" + wav + "' | " + kTool + " encode -" : kTool + " encode '" + wav + "'";
    return Shell(dir, input + " '" + out + "' -f --level " + c.level + " -j " + jobs);
  };
  ToolRun r = encode("1", dir.Path("one.ape"));
  ASSERT_EQ(0, r.status) << r.err;
  const std::vector<uint8_t> one = ReadFileBytes(dir.Path("one.ape"));
  for (const char* jobs : {"2", "5"}) {
    r = encode(jobs, dir.Path("many.ape"));
    ASSERT_EQ(0, r.status) << jobs << ": " << r.err;
    EXPECT_TRUE(ReadFileBytes(dir.Path("many.ape")) == one) << "-j " << jobs << ": file differs";
  }
  // many.ape now holds the result of the five-thread run. Decoding it must return the complete WAV
  // file, header included.
  r = Shell(dir, kTool + " decode -j 3 '" + dir.Path("many.ape") + "' -");
  ASSERT_EQ(0, r.status) << r.err;
  EXPECT_TRUE(r.out == ReadFileBytes(wav));
}

INSTANTIATE_TEST_SUITE_P(Table, EncodeThreads, ::testing::ValuesIn(kEncodeCases),
                         [](const ::testing::TestParamInfo<EncodeCase>& p) { return std::string(p.param.name); });

// The test creates none of the files it names, so the thread count has to be refused before a
// missing file is reported. In "-j -2" the -2 must be taken as the value of -j and not as another
// option.
TEST(ThreadsOption, BadCountsAreRefused) {
  TempDir dir;
  const struct {
    const char* args;
    const char* needle;
  } cases[] = {
      {"decode -j x a.ape b.wav", "-j takes a thread count"},  {"decode -j -2 a.ape b.wav", "-j takes a thread count"},
      {"verify -j 999 a.ape", "-j takes a thread count"},      {"verify a.ape -j", "-j needs a value"},
      {"encode a.wav b.ape -j2x", "-j takes a thread count"},
  };
  for (const auto& c : cases) {
    const ToolRun r = Shell(dir, kTool + " " + c.args);
    EXPECT_EQ(1, r.status) << c.args;
    EXPECT_NE(std::string::npos, r.err.find(c.needle)) << c.args << ": " << r.err;
    // Exactly one newline means a single line of explanation, without a usage text after it.
    EXPECT_EQ(1, std::count(r.err.begin(), r.err.end(), '\n')) << c.args << ": " << r.err;
  }
}

}  // namespace
}  // namespace ape::test
