// A sheet is data from elsewhere: a FILE that names a FIFO or a device is
// skipped like a missing file by every command that reads sheets, so that
// nothing a sheet names can block a command or be opened for writing. The
// nodes are made here (mkfifo, mknod), never taken from /dev.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec_test_support.h"

namespace {

using ape::test::RunShell;
using ape::test::ShellRun;

// Every run is bounded, so that a command that waits on a node fails the
// test (status 124) instead of hanging it.
const std::string kTool = std::string("timeout 30 '") + APE_BINARY_DIR + "/bin/apetool'";

std::string Sheet(const std::string& file) {
  return "FILE \"" + file + "\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n";
}

class SheetNamedNodes : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 2 * 44100 + 500);
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("album.ape"), pcm, ape::test::PcmFormat(16, 2), {}), 0);
  }

  // A node of each kind this process may make, under `name`.
  std::vector<std::string> MakeNodes(const std::string& name) {
    std::vector<std::string> kinds;
    if (mkfifo(dir_.Path(name + ".fifo").c_str(), 0600) == 0) kinds.push_back("fifo");
    // A character device with the numbers of the system's zero device,
    // which reads without end.
    if (mknod(dir_.Path(name + ".dev").c_str(), S_IFCHR | 0600, makedev(1, 5)) == 0) kinds.push_back("dev");
    return kinds;
  }

  void WriteSheet(const std::string& sheet, const std::string& file) {
    const std::string text = Sheet(file);
    ape::test::WriteFileBytes(dir_.Path(sheet), std::vector<uint8_t>(text.begin(), text.end()));
  }

  ShellRun Tool(const std::string& args) { return RunShell(dir_, kTool + " " + args); }

  ape::test::TempDir dir_;
};

struct ToolCommand {
  const char* pattern;   // %s: the sheet
  int aloneStatus;       // when the node is all there is
  const char* aloneText; // said then, after the node's name
};
const ToolCommand kCommands[] = {
    // cue lists a sheet whose audio is missing, and says so in the list.
    {"cue %s", 0, " (WAVE) -> no audio file found"},
    {"decode -q -f '%s|1' -o track.wav", 1, ": not a regular file"},
    {"play -q -f '%s|2' -o track.wav", 1, ": not a regular file"},
    {"split -q -f %s --output-dir tracks", 1, ": not a regular file"},
    {"checksums %s", 1, "\""},
};

std::string Command(const char* pattern, const std::string& sheet) {
  std::string out = pattern;
  for (size_t at; (at = out.find("%s")) != std::string::npos;) out.replace(at, 2, sheet);
  return out;
}

// album.<kind> is the node and album.ape is beside it: the node is passed
// over and the APE file of the same stem read, as if the named file were
// missing.
TEST_F(SheetNamedNodes, ANodeIsPassedOverForTheFileOfTheSameStem) {
  for (const std::string& kind : MakeNodes("album")) {
    const std::string sheet = kind + "_beside.cue";
    WriteSheet(sheet, "album." + kind);
    for (const ToolCommand& c : kCommands) {
      const std::string command = Command(c.pattern, sheet);
      SCOPED_TRACE(command);
      const ShellRun run = Tool(command);
      EXPECT_EQ(run.status, 0) << run.err;
      EXPECT_EQ(run.err.find("not a regular file"), std::string::npos) << run.err;
    }
  }
}

// Only the node is there: each command ends at once without it, and those
// that look for an image say why the node was not taken.
TEST_F(SheetNamedNodes, ANodeAloneIsNotFoundAndNamedAsNoRegularFile) {
  for (const std::string& kind : MakeNodes("lonely")) {
    const std::string sheet = kind + "_alone.cue";
    WriteSheet(sheet, "lonely." + kind);
    for (const ToolCommand& c : kCommands) {
      const std::string command = Command(c.pattern, sheet);
      SCOPED_TRACE(command);
      const ShellRun run = Tool(command);
      EXPECT_EQ(run.status, c.aloneStatus) << run.out << run.err;
      EXPECT_NE((run.out + run.err).find("lonely." + kind + c.aloneText), std::string::npos) << run.out << run.err;
    }
  }
}

}  // namespace
