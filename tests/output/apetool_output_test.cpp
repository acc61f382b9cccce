// What apetool's writing commands (encode, decode, play -o, mux) do with
// every kind of target, as a user meets them: files kept unless -f, the
// input refused under any name, links followed, devices and FIFOs written
// in place or refused when the output must seek, the system's reason for a
// failed write, and an interrupted run that leaves everything as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/output/output_test_support.h"

namespace {
using output_test::Folder;
using output_test::ReadText;
using output_test::WriteText;

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";

std::string Quote(const std::string& s) { return "'" + s + "'"; }

struct ToolRun {
  int status = -1;
  std::string err;
};

// Runs a shell command; a command that would hang is stopped by timeout,
// which then shows as status 124.
ToolRun Shell(const Folder& folder, const std::string& command) {
  const std::string err = folder.Path("stderr.txt");
  const int raw = std::system(("(" + command + ") 2>" + Quote(err) + " </dev/null").c_str());
  ToolRun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.err = ReadText(err);
  std::remove(err.c_str());
  return run;
}

// One second of 16-bit stereo music-like samples, with a canonical header.
std::string MakeWav() {
  const uint32_t blocks = 44100, bytes = blocks * 4;
  std::string wav = "RIFF";
  auto put32 = [&wav](uint32_t v) {
    for (int i = 0; i < 4; ++i) wav.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto put16 = [&wav](uint16_t v) {
    wav.push_back(static_cast<char>(v));
    wav.push_back(static_cast<char>(v >> 8));
  };
  put32(36 + bytes);
  wav += "WAVEfmt ";
  put32(16);
  put16(1);
  put16(2);
  put32(44100);
  put32(44100 * 4);
  put16(4);
  put16(16);
  wav += "data";
  put32(bytes);
  uint32_t noise = 1;
  for (uint32_t i = 0; i < blocks; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const auto left = static_cast<int16_t>(8000.0 * __builtin_sin(i * 0.031) + static_cast<int16_t>(noise >> 20));
    const auto right = static_cast<int16_t>(6000.0 * __builtin_sin(i * 0.017));
    put16(static_cast<uint16_t>(left));
    put16(static_cast<uint16_t>(right));
  }
  return wav;
}

enum class Target {
  kMissing,
  kExisting,             // a regular file "old"
  kLinkToExisting,       // out -> real, real holds "old"
  kDanglingLink,         // out -> sub/new
  kHardLinkToInput,
  kInputItself,
  kFifo,                 // with a reader when the command writes it
  kDeviceNode,           // a copy of /dev/null made with mknod
  kFullDevice,           // /dev/full
  kMissingFolder,
};

enum class Outcome {
  kRefused,   // status 1, the target as it was
  kWritten,   // status 0, the target (or what a link leads to) holds the output
  kStreamed,  // status 0, the FIFO's reader or the device got the output in place
  kFailed,    // status 1, the write failed (a full device)
};

struct Case {
  const char* name;
  const char* command;  // encode, decode, play, mux
  Target target;
  bool force;
  Outcome outcome;
  std::string message;  // after "apetool COMMAND: "; OUT is the output's path
};

// The message with OUT and IN filled in, in one pass over it, so that a
// path holding either word (a scratch folder's random name) is left alone.
std::string Fill(const std::string& message, const std::string& out, const std::string& in) {
  std::string text;
  for (size_t at = 0; at < message.size();) {
    if (message.compare(at, 3, "OUT") == 0) {
      text += out;
      at += 3;
    } else if (message.compare(at, 2, "IN") == 0) {
      text += in;
      at += 2;
    } else {
      text += message[at++];
    }
  }
  return text;
}

const char kExists[] = "OUT already exists; use -f to replace it";
const char kSame[] = "OUT: cannot write: it is the same file as the input IN";
const char kSeeks[] = "OUT: cannot write: not a regular file, and this output needs to seek";
const char kNoFolder[] = "OUT: cannot create: No such file or directory";
const char kFull[] = "OUT: cannot write: No space left on device";

const Case kCases[] = {
    {"EncodeToANewFile", "encode", Target::kMissing, false, Outcome::kWritten, ""},
    {"EncodeKeepsAnExistingFile", "encode", Target::kExisting, false, Outcome::kRefused, kExists},
    {"EncodeReplacesWithForce", "encode", Target::kExisting, true, Outcome::kWritten, ""},
    {"EncodeThroughALink", "encode", Target::kLinkToExisting, true, Outcome::kWritten, ""},
    {"EncodeKeepsWhatALinkLeadsTo", "encode", Target::kLinkToExisting, false, Outcome::kRefused, kExists},
    {"EncodeThroughADanglingLink", "encode", Target::kDanglingLink, false, Outcome::kWritten, ""},
    {"EncodeOverItsInput", "encode", Target::kInputItself, true, Outcome::kRefused, kSame},
    {"EncodeOverAHardLinkToItsInput", "encode", Target::kHardLinkToInput, true, Outcome::kRefused, kSame},
    {"EncodeIntoAFifo", "encode", Target::kFifo, false, Outcome::kStreamed, ""},
    {"EncodeIntoADevice", "encode", Target::kDeviceNode, true, Outcome::kStreamed, ""},
    {"EncodeIntoAFullDevice", "encode", Target::kFullDevice, false, Outcome::kFailed, kFull},
    {"EncodeIntoAMissingFolder", "encode", Target::kMissingFolder, false, Outcome::kRefused, kNoFolder},
    {"DecodeToANewFile", "decode", Target::kMissing, false, Outcome::kWritten, ""},
    {"DecodeKeepsAnExistingFile", "decode", Target::kExisting, false, Outcome::kRefused, kExists},
    {"DecodeReplacesWithForce", "decode", Target::kExisting, true, Outcome::kWritten, ""},
    {"DecodeThroughALink", "decode", Target::kLinkToExisting, true, Outcome::kWritten, ""},
    {"DecodeOverItsInput", "decode", Target::kInputItself, true, Outcome::kRefused, kSame},
    {"DecodeOverAHardLinkToItsInput", "decode", Target::kHardLinkToInput, true, Outcome::kRefused, kSame},
    {"DecodeIntoAFifo", "decode", Target::kFifo, false, Outcome::kStreamed, ""},
    {"DecodeIntoADevice", "decode", Target::kDeviceNode, false, Outcome::kStreamed, ""},
    {"DecodeIntoAFullDevice", "decode", Target::kFullDevice, false, Outcome::kFailed, kFull},
    {"DecodeIntoAMissingFolder", "decode", Target::kMissingFolder, false, Outcome::kRefused, kNoFolder},
    {"PlayToANewFile", "play", Target::kMissing, false, Outcome::kWritten, ""},
    {"PlayKeepsAnExistingFile", "play", Target::kExisting, false, Outcome::kRefused, kExists},
    {"PlayReplacesWithForce", "play", Target::kExisting, true, Outcome::kWritten, ""},
    {"PlayOverItsInput", "play", Target::kInputItself, true, Outcome::kRefused, kSame},
    {"PlayIntoAFifo", "play", Target::kFifo, false, Outcome::kStreamed, ""},
    {"PlayIntoADevice", "play", Target::kDeviceNode, true, Outcome::kStreamed, ""},
    {"PlayIntoAFullDevice", "play", Target::kFullDevice, false, Outcome::kFailed, kFull},
    {"MuxToANewFile", "mux", Target::kMissing, false, Outcome::kWritten, ""},
    {"MuxKeepsAnExistingFile", "mux", Target::kExisting, false, Outcome::kRefused, kExists},
    {"MuxReplacesWithForce", "mux", Target::kExisting, true, Outcome::kWritten, ""},
    {"MuxOverItsInput", "mux", Target::kInputItself, true, Outcome::kRefused, kSame},
    {"MuxIntoADevice", "mux", Target::kDeviceNode, true, Outcome::kRefused, kSeeks},
    {"MuxIntoAMissingFolder", "mux", Target::kMissingFolder, true, Outcome::kRefused, kNoFolder},
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class WritingCommand : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    wav_ = MakeWav();
    WriteText(folder_.Path("in.wav"), wav_);
    const ToolRun encoded = Shell(folder_, kTool + " encode -q " + Quote(folder_.Path("in.wav")));
    ASSERT_EQ(0, encoded.status) << encoded.err;
  }

  // What a command's output must hold: the WAV file for decode and play,
  // an APE file that decodes to it for encode and mux.
  void ExpectOutput(const std::string& command, const std::string& bytes) {
    if (command == "decode" || command == "play") {
      EXPECT_EQ(wav_.size(), bytes.size());
      EXPECT_TRUE(bytes.substr(44) == wav_.substr(44)) << "the samples differ";
      return;
    }
    const std::string ape = folder_.Path("written.ape"), back = folder_.Path("back.wav");
    WriteText(ape, bytes);
    const ToolRun decoded = Shell(folder_, kTool + " decode -q -f " + Quote(ape) + " -o " + Quote(back));
    ASSERT_EQ(0, decoded.status) << decoded.err;
    EXPECT_TRUE(ReadText(back) == wav_) << "the APE file does not decode to the input";
    std::remove(ape.c_str());
    std::remove(back.c_str());
  }

  Folder folder_;
  std::string wav_;
};

TEST_P(WritingCommand, TreatsItsTargetAsItsKindRequires) {
  const Case& c = GetParam();
  const bool fromWav = std::string(c.command) == "encode" || std::string(c.command) == "mux";
  const std::string input = folder_.Path(fromWav ? "in.wav" : "in.ape");
  std::filesystem::create_directory(folder_.Path("sub"));
  std::string out = folder_.Path("out");
  std::string content = folder_.Path("out");  // where the output lands
  std::string before;                          // what the target held
  switch (c.target) {
    case Target::kMissing:
      break;
    case Target::kExisting:
      WriteText(out, before = "old");
      break;
    case Target::kLinkToExisting:
      WriteText(content = folder_.Path("real"), before = "old");
      ASSERT_EQ(0, ::symlink("real", out.c_str()));
      break;
    case Target::kDanglingLink:
      ASSERT_EQ(0, ::symlink("sub/new", out.c_str()));
      content = folder_.Path("sub/new");
      break;
    case Target::kHardLinkToInput:
      ASSERT_EQ(0, ::link(input.c_str(), out.c_str()));
      before = ReadText(input);
      break;
    case Target::kInputItself:
      content = out = input;
      before = ReadText(input);
      break;
    case Target::kFifo:
      ASSERT_EQ(0, ::mkfifo(out.c_str(), 0600));
      break;
    case Target::kDeviceNode:
      if (::geteuid() != 0) GTEST_SKIP() << "making a device node with mknod needs root";
      ASSERT_EQ(0, ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)));
      break;
    case Target::kFullDevice:
      if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no writable /dev/full here";
      content = out = "/dev/full";
      break;
    case Target::kMissingFolder:
      content = out = folder_.Path("missing/out");
      break;
  }
  std::string command = kTool + " " + c.command + " -q " + (c.force ? "-f " : "") + Quote(input) + " -o " + Quote(out);
  command = "timeout 120 " + command;
  const bool reader = c.target == Target::kFifo && c.outcome == Outcome::kStreamed;
  if (reader) {
    // The FIFO's reader keeps what arrives; the command's status is the run's.
    command = "cat " + Quote(out) + " >" + Quote(folder_.Path("received")) + " & reader=$!; " + command +
              "; status=$?; wait $reader; exit $status";
  }
  const ToolRun run = Shell(folder_, command);

  const std::string line = c.message.empty() ? ""
                                             : "apetool " + std::string(c.command) + ": " +
                                                   Fill(c.message, out, input) + "\n";
  EXPECT_EQ(line, run.err);
  struct stat st {};
  switch (c.outcome) {
    case Outcome::kRefused:
    case Outcome::kFailed:
      EXPECT_EQ(1, run.status);
      if (c.target == Target::kFifo || c.target == Target::kDeviceNode || c.target == Target::kFullDevice) break;
      if (before.empty()) {
        EXPECT_FALSE(std::filesystem::exists(content));
      } else {
        EXPECT_TRUE(ReadText(content) == before) << "the target changed";
      }
      break;
    case Outcome::kWritten:
      EXPECT_EQ(0, run.status);
      ExpectOutput(c.command, ReadText(content));
      break;
    case Outcome::kStreamed:
      EXPECT_EQ(0, run.status);
      if (reader) ExpectOutput(c.command, ReadText(folder_.Path("received")));
      break;
  }
  // Links stay links, devices and FIFOs stay what they were.
  const bool link = c.target == Target::kLinkToExisting || c.target == Target::kDanglingLink;
  const bool device = c.target == Target::kDeviceNode || c.target == Target::kFullDevice;
  if (link || device || c.target == Target::kFifo) {
    ASSERT_EQ(0, ::lstat(out.c_str(), &st)) << "the target is gone";
    EXPECT_TRUE(link ? S_ISLNK(st.st_mode) : device ? S_ISCHR(st.st_mode) : S_ISFIFO(st.st_mode));
  }
  // Nothing but what the test made, and the output.
  for (const std::string& name : folder_.List()) {
    EXPECT_TRUE(name == "in.wav" || name == "in.ape" || name == "out" || name == "real" || name == "sub" ||
                name == "received")
        << "left behind: " << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, WritingCommand, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

TEST(WritingCommandInput, StandardInputThatIsTheOutputIsRefused) {
  Folder folder;
  WriteText(folder.Path("in.wav"), MakeWav());
  const std::string in = folder.Path("in.wav");
  const ToolRun run = Shell(folder, kTool + " encode -q -f - -o " + Quote(in) + " <" + Quote(in));
  EXPECT_EQ(1, run.status);
  EXPECT_EQ("apetool encode: " + in + ": cannot write: it is the same file as the input (standard input)\n", run.err);
  EXPECT_TRUE(ReadText(in) == MakeWav());
}

// A signal while the output is being written: the process ends by that
// signal, the file it was replacing is as it was, and no temporary remains.
// The encoder reads standard input, so the test knows it is writing once
// more has been read than a pipe holds.
TEST(WritingCommandInterrupted, LeavesTheTargetAndNoTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Folder folder;
    const std::string out = folder.Path("out.ape");
    WriteText(out, "old");
    std::string wav = MakeWav();
    // A header announcing far more audio than will come.
    for (int i = 0; i < 4; ++i) wav[40 + i] = static_cast<char>(0x7F);
    int pipe[2];
    ASSERT_EQ(0, ::pipe(pipe));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Whatever the test runner ignores, the tool meets the defaults.
      for (const int reset : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(reset, SIG_DFL);
      ::dup2(pipe[0], STDIN_FILENO);
      ::close(pipe[0]);
      ::close(pipe[1]);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, STDERR_FILENO);
      ::execl(kTool.c_str(), "apetool", "encode", "-q", "-f", "-", "-o", out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe[0]);
    // A tool that ended early makes the writes fail rather than end the test.
    const auto oldPipe = ::signal(SIGPIPE, SIG_IGN);
    size_t written = 0;
    for (int round = 0; round < 8; ++round) {
      const std::string& data = round == 0 ? wav : wav.substr(44);
      for (size_t at = 0; at < data.size();) {
        const ssize_t n = ::write(pipe[1], data.data() + at, data.size() - at);
        ASSERT_GT(n, 0);
        at += static_cast<size_t>(n);
      }
      written += data.size();
    }
    ::signal(SIGPIPE, oldPipe);
    ASSERT_GT(written, size_t{1} << 20);
    // The encoder is writing: it holds files in the output's folder open.
    int inFolder = 0;
    const std::string fds = "/proc/" + std::to_string(child) + "/fd";
    for (const auto& entry : std::filesystem::directory_iterator(fds)) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(entry.path(), ignored).string().rfind(folder.path() + "/", 0) == 0) ++inFolder;
    }
    EXPECT_GT(inFolder, 0) << "the encoder has not started writing";
    ASSERT_EQ(0, ::kill(child, signal));
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ::close(pipe[1]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(signal, WTERMSIG(status));
    EXPECT_EQ("old", ReadText(out));
    EXPECT_EQ(std::vector<std::string>{"out.ape"}, folder.List());
  }
}

}  // namespace
