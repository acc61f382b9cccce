// Track addresses on apetool's command line: a sheet whose name holds a "|"
// is addressed by its last "|" and track number, and anything else after
// that "|" is a usage error naming the address.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::RunShell;
using ape::test::ShellQuote;
using ape::test::ShellRun;

// Runs apetool through the shell in a fresh directory holding one encoded album and the same
// two-track sheet under two names, album.cue and x|y.cue. One test takes the plain name's output
// as the reference for the barred name; the other expects a bad track part to give status 1, an
// exact message and no output file.
const std::string kTool = std::string("'") + APE_BINARY_DIR + "/bin/apetool'";

const char kSheet[] =
    "FILE \"album.ape\" WAVE\n"
    "TRACK 01 AUDIO\nINDEX 01 00:00:00\n"
    "TRACK 02 AUDIO\nINDEX 01 00:01:00\n";

class ToolAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sheet starts track 2 at 00:01:00, one second in, so the album must be longer than that
    // for the track to hold samples.
    const std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 2 * 44100 + 500);
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("album.ape"), pcm, ape::test::PcmFormat(16, 2), {}), 0);
    // sizeof counts the literal's closing zero byte, which must stay out of the sheet.
    ape::test::WriteFileBytes(dir_.Path("album.cue"), std::vector<uint8_t>(kSheet, kSheet + sizeof kSheet - 1));
    ape::test::WriteFileBytes(dir_.Path("x|y.cue"), std::vector<uint8_t>(kSheet, kSheet + sizeof kSheet - 1));
  }
  ShellRun Tool(const std::string& args) { return RunShell(dir_, kTool + " " + args); }

  ape::test::TempDir dir_;
};

// Decoded by the tool's jobs and played through the plug-in module alike.
TEST_F(ToolAddress, ASheetWhoseNameHoldsABar) {
  for (const char* command : {"decode", "play"}) {
    // With the empty suffix the last bar of x|y.cue is the one in its name, and the address must
    // still open as the whole sheet.
    for (const char* track : {"|1", "|2", ""}) {
      SCOPED_TRACE(std::string(command) + " " + track);
      ShellRun r = Tool(std::string(command) + " -q -f " + ShellQuote(std::string("album.cue") + track) +
                        " -o plain.wav");
      ASSERT_EQ(r.status, 0) << r.err;
      r = Tool(std::string(command) + " -q -f " + ShellQuote(std::string("x|y.cue") + track) + " -o barred.wav");
      ASSERT_EQ(r.status, 0) << r.err;
      const std::vector<uint8_t> plain = ReadFileBytes(dir_.Path("plain.wav"));
      // A plain WAV header takes 44 bytes, so two outputs without samples cannot pass as equal.
      EXPECT_GT(plain.size(), 44u);
      EXPECT_TRUE(ReadFileBytes(dir_.Path("barred.wav")) == plain);
    }
  }
}

TEST_F(ToolAddress, AnythingButATrackNumberIsAUsageError) {
  // 2147483648 is one past the largest signed 32-bit number; the message must show the digits as
  // typed, not a wrapped value.
  const struct {
    const char* suffix;
    const char* problem;
  } cases[] = {
      {"|abc", "'abc' after the last '|' is not a track number"},
      {"|1x", "'1x' after the last '|' is not a track number"},
      {"|", "no track number after the last '|'"},
      {"|-1", "'-1' after the last '|' is not a track number"},
      {"|2147483648", "track 2147483648 is out of range (at most 2147483647)"},
      {"|99999999999", "track 99999999999 is out of range (at most 2147483647)"},
  };
  for (const char* command : {"decode", "play"}) {
    for (const auto& c : cases) {
      const std::string address = std::string("album.cue") + c.suffix;
      SCOPED_TRACE(std::string(command) + " " + address);
      const ShellRun r = Tool(std::string(command) + " " + ShellQuote(address) + " -o out.wav");
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "apetool " + std::string(command) + ": " + address + ": " + c.problem + " (see apetool " +
                           command + " --help)\n");
      EXPECT_FALSE(ape::test::FileExists(dir_.Path("out.wav")));
    }
  }
}

}  // namespace
