// A stream that cannot begin an APE file is refused from its first bytes:
// decode, info, verify and play of standard input, a FIFO or a device take
// a megabyte or two of 3 GiB of zeros, not all of it, and say what it is
// not. The bytes taken are counted by the writer. The nodes are made here.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

const std::string kTool = "'" + std::string(APE_BINARY_DIR) + "/bin/apetool'";

// Writes 3 GiB of zeros to its standard output, a megabyte at a time, and
// then (or when the reader has gone) how many bytes were taken, on fd 3.
const char kWriter[] =
    "python3 -c 'import os,sys\n"
    "z = bytes(1 << 20); n = 0\n"
    "try:\n"
    "    while n < (3 << 30):\n"
    "        n += os.write(1, z)\n"
    "except BrokenPipeError: pass\n"
    "os.write(3, str(n).encode())'";

struct Case {
  const char* label;
  const char* command;  // %s: the input
  const char* reason;   // after the input's name
};

const Case kCases[] = {
    {"decode to a file", "decode %s -o z.wav", ": not an APE file"},
    {"decode to standard output", "decode %s -o -", ": not an APE file"},
    {"info", "info %s", ": not an APE file"},
    {"verify", "verify %s", ": not an APE file"},
};

std::string With(const char* pattern, const std::string& input) {
  std::string out = pattern;
  out.replace(out.find("%s"), 2, input);
  return out;
}

// The run refused `input` for the case's reason, the writer having been
// read for less than 16 MiB.
void ExpectRefusedEarly(const TempDir& dir, const ShellRun& run, const std::string& input, const Case& c) {
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find(input + c.reason), std::string::npos) << run.err;
  const std::vector<uint8_t> taken = ReadFileBytes(dir.Path("taken"));
  ASSERT_FALSE(taken.empty());
  EXPECT_LT(std::stoll(std::string(taken.begin(), taken.end())), int64_t{16} << 20);
}

TEST(StreamSniff, ZerosFromAPipeAreRefusedFromTheirFirstBytes) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    const ShellRun run = RunShell(dir, std::string(kWriter) + " 3>taken | timeout 60 " + kTool + " " +
                                           With(c.command, "-") + " >/dev/null");
    ExpectRefusedEarly(dir, run, "standard input", c);
    EXPECT_FALSE(FileExists(dir.Path("z.wav")));
  }
}

// The same through a FIFO, and from a device of zeros (the system's zero
// device's numbers, on a node of our own), play included.
TEST(StreamSniff, ZerosFromAFifoOrADeviceAreRefusedAtOnce) {
  std::vector<Case> cases(std::begin(kCases), std::end(kCases));
  cases.push_back({"play", "play %s -o z.wav", ": cannot play: not an APE file or CUE sheet"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
    const ShellRun run = RunShell(dir, std::string(kWriter) + " 3>taken >fifo & timeout 60 " + kTool + " " +
                                           With(c.command, "fifo") + " >/dev/null; status=$?; wait; exit $status");
    ExpectRefusedEarly(dir, run, "fifo", c);

    if (mknod(dir.Path("zero").c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0) continue;
    const ShellRun device = RunShell(dir, "timeout 60 " + kTool + " " + With(c.command, "zero") + " >/dev/null");
    EXPECT_EQ(device.status, 1) << device.err;
    EXPECT_NE(device.err.find("zero" + std::string(c.reason)), std::string::npos) << device.err;
    EXPECT_FALSE(FileExists(dir.Path("z.wav")));
  }
}

// A real APE file given to play as a stream: the player seeks in its input,
// so it says that rather than blaming the file.
TEST(StreamSniff, PlaySaysAStreamCannotBePlayed) {
  TempDir dir;
  ASSERT_EQ(EncodeFile(dir.Path("a.ape"), MakePcm(Signal::Music, 16, 2, 20000), PcmFormat(16, 2), EncoderOptions{}),
            0);
  ASSERT_EQ(mkfifo(dir.Path("fifo").c_str(), 0600), 0);
  const struct {
    const char* label;
    std::string command;
    const char* err;
  } cases[] = {
      {"standard input", "cat a.ape | " + kTool + " play -",
       "apetool play: -: cannot play standard input: the player opens its input by name and seeks in it (apetool "
       "decode - reads a stream)\n"},
      {"fifo", "cat a.ape >fifo & timeout 60 " + kTool + " play fifo; status=$?; wait; exit $status",
       "apetool play: fifo: cannot play: not an APE file or CUE sheet; the player seeks in its input, which a pipe "
       "cannot do (apetool decode reads streams)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const ShellRun run = RunShell(dir, c.command);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.err);
  }
}

}  // namespace
}  // namespace ape::test
