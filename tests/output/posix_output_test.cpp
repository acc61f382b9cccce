// The output layer on what POSIX systems add: symbolic and hard links,
// FIFOs, device nodes, a full device, file modes, named temporaries where
// there are no nameless ones, and signals in the middle of a write.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ape/output/output_file.h"
#include "ape/output/posix_output_internal.h"
#include "tests/output/output_test_support.h"

namespace {
using ape::CheckOutputTarget;
using ape::OpenOutput;
using ape::OutputFile;
using ape::OutputPolicy;
using output_test::Folder;
using output_test::ReadText;
using output_test::WriteText;

constexpr OutputPolicy kKeep{false, false};
constexpr OutputPolicy kReplace{true, false};
constexpr OutputPolicy kSeeking{true, true};

bool Put(OutputFile* out, const std::string& text) { return out->Write(text.data(), text.size()); }

std::string LinkTarget(const std::string& link) {
  char buffer[4096];
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n < 0 ? "(not a link)" : std::string(buffer, static_cast<size_t>(n));
}

// Runs every test of this file once with nameless temporaries and once
// with named ones, the form used where there are no nameless files.
class PosixOutput : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { ape::output_detail::SetNamelessTemporaries(GetParam()); }
  void TearDown() override { ape::output_detail::SetNamelessTemporaries(true); }
};

INSTANTIATE_TEST_SUITE_P(Temporaries, PosixOutput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& p) { return p.param ? "Nameless" : "Named"; });

// A link given as the output: the file it leads to gets the content, the
// link stays as it was.
TEST_P(PosixOutput, SymbolicLinksAreFollowed) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link, target as stored
    std::string output;    // the name given
    std::string written;   // where the content must land
    bool existing;         // written exists beforehand
    OutputPolicy policy;
    bool refused;
  };
  const Case cases[] = {
      {"to a file", {{"link.wav", "real.wav"}}, "link.wav", "real.wav", true, kReplace, false},
      {"to a file, not replacing", {{"link.wav", "real.wav"}}, "link.wav", "real.wav", true, kKeep, true},
      {"dangling", {{"link.wav", "sub/new.wav"}}, "link.wav", "sub/new.wav", false, kKeep, false},
      {"a chain", {{"a.wav", "b.wav"}, {"b.wav", "sub/real.wav"}}, "a.wav", "sub/real.wav", true, kReplace, false},
      {"relative to its folder", {{"sub/link.wav", "real.wav"}}, "sub/link.wav", "sub/real.wav", true, kReplace,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    std::filesystem::create_directory(folder.Path("sub"));
    for (const auto& [link, target] : c.links) ASSERT_EQ(0, ::symlink(target.c_str(), folder.Path(link).c_str()));
    if (c.existing) WriteText(folder.Path(c.written), "old");
    std::string error;
    auto out = OpenOutput(folder.Path(c.output), c.policy, &error);
    if (c.refused) {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(folder.Path(c.output) + " already exists; use -f to replace it", error);
    } else {
      ASSERT_NE(nullptr, out) << error;
      ASSERT_TRUE(Put(out.get(), "new"));
      ASSERT_TRUE(out->Commit()) << out->Error();
    }
    EXPECT_EQ(c.refused ? "old" : "new", ReadText(folder.Path(c.written)));
    for (const auto& [link, target] : c.links) EXPECT_EQ(target, LinkTarget(folder.Path(link)));
    std::vector<std::string> expected = {"sub"};
    for (const auto& [link, target] : c.links) {
      if (link.find('/') == std::string::npos) expected.push_back(link);
    }
    if (c.written.find('/') == std::string::npos) expected.push_back(c.written);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, folder.List());
  }
}

TEST_P(PosixOutput, ALinkLoopIsRefused) {
  Folder folder;
  ASSERT_EQ(0, ::symlink("b", folder.Path("a").c_str()));
  ASSERT_EQ(0, ::symlink("a", folder.Path("b").c_str()));
  std::string error;
  EXPECT_EQ(nullptr, OpenOutput(folder.Path("a"), kReplace, &error));
  EXPECT_EQ(folder.Path("a") + ": cannot write: Too many levels of symbolic links", error);
}

// The input reached through a link, a hard link or standard input.
TEST_P(PosixOutput, TheInputIsRecognisedThroughLinksAndStandardInput) {
  Folder folder;
  const std::string input = folder.Path("in.ape");
  WriteText(input, "input");
  ASSERT_EQ(0, ::symlink("in.ape", folder.Path("soft.wav").c_str()));
  ASSERT_EQ(0, ::link(input.c_str(), folder.Path("hard.wav").c_str()));
  for (const char* name : {"soft.wav", "hard.wav"}) {
    EXPECT_EQ(folder.Path(name) + ": cannot write: it is the same file as the input " + input,
              CheckOutputTarget(folder.Path(name), kReplace, {input}));
  }
  // Standard input redirected from the file, and standard output too.
  const int savedIn = ::dup(STDIN_FILENO), savedOut = ::dup(STDOUT_FILENO);
  const int fd = ::open(input.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  const std::string viaStdin = CheckOutputTarget(folder.Path("hard.wav"), kReplace, {"-"});
  ::dup2(fd, STDOUT_FILENO);
  const std::string viaStdout = CheckOutputTarget("-", kReplace, {input});
  ::dup2(savedIn, STDIN_FILENO);
  ::dup2(savedOut, STDOUT_FILENO);
  ::close(fd);
  ::close(savedIn);
  ::close(savedOut);
  EXPECT_EQ(folder.Path("hard.wav") + ": cannot write: it is the same file as the input (standard input)", viaStdin);
  EXPECT_EQ("(standard output): cannot write: it is the same file as the input " + input, viaStdout);
  EXPECT_EQ("input", ReadText(input));
}

// A file this process has open (an input opened by a module the caller
// cannot see into) is not replaced.
TEST_P(PosixOutput, AFileOpenInThisProcessIsNotReplaced) {
  Folder folder;
  const std::string path = folder.Path("album.ape");
  WriteText(path, "audio");
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string error;
  EXPECT_EQ(nullptr, OpenOutput(path, kReplace, &error));
  ::close(fd);
  EXPECT_EQ(path + ": cannot write: it is open as an input", error);
  EXPECT_EQ("audio", ReadText(path));
}

TEST_P(PosixOutput, AReplacedFileKeepsItsModeAndANewOneFollowsTheUmask) {
  Folder folder;
  const std::string old = folder.Path("old.wav"), fresh = folder.Path("new.wav");
  WriteText(old, "old");
  ASSERT_EQ(0, ::chmod(old.c_str(), 0640));
  const mode_t mask = ::umask(022);
  for (const std::string& path : {old, fresh}) {
    std::string error;
    auto out = OpenOutput(path, kReplace, &error);
    ASSERT_NE(nullptr, out) << error;
    ASSERT_TRUE(Put(out.get(), "new"));
    ASSERT_TRUE(out->Commit()) << out->Error();
  }
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(0, ::stat(old.c_str(), &st));
  EXPECT_EQ(0640u, st.st_mode & 07777);
  ASSERT_EQ(0, ::stat(fresh.c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 07777);
}

// A FIFO with a reader gets the bytes in place; it stays a FIFO. An output
// that needs to seek refuses it before opening (which would wait for a
// reader).
TEST_P(PosixOutput, AFifoIsWrittenInPlace) {
  Folder folder;
  const std::string fifo = folder.Path("pipe");
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  std::string error;
  EXPECT_EQ(nullptr, OpenOutput(fifo, kSeeking, &error));
  EXPECT_EQ(fifo + ": cannot write: not a regular file, and this output needs to seek", error);
  EXPECT_EQ(error, CheckOutputTarget(fifo, kSeeking));

  std::string received;
  std::thread reader([&] { received = ReadText(fifo); });
  for (const OutputPolicy& policy : {kKeep}) {
    EXPECT_EQ("", CheckOutputTarget(fifo, policy));
    auto out = OpenOutput(fifo, policy, &error);
    ASSERT_NE(nullptr, out) << error;
    EXPECT_FALSE(out->CanSeek());
    EXPECT_TRUE(Put(out.get(), "through the pipe"));
    EXPECT_TRUE(out->Commit()) << out->Error();
  }
  reader.join();
  EXPECT_EQ("through the pipe", received);
  struct stat st {};
  ASSERT_EQ(0, ::lstat(fifo.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{"pipe"}, folder.List());
}

// A device node (a copy of /dev/null made here) is written in place,
// whether or not replacing is allowed, and stays the same device.
TEST_P(PosixOutput, ADeviceNodeIsWrittenInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node with mknod needs root";
  Folder folder;
  const std::string node = folder.Path("mynull");
  ASSERT_EQ(0, ::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)));
  for (const OutputPolicy& policy : {kKeep, kReplace}) {
    std::string error;
    auto out = OpenOutput(node, policy, &error);
    ASSERT_NE(nullptr, out) << error;
    EXPECT_TRUE(Put(out.get(), "gone"));
    EXPECT_TRUE(out->Commit()) << out->Error();
    struct stat st {};
    ASSERT_EQ(0, ::lstat(node.c_str(), &st));
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(makedev(1, 3), st.st_rdev);
  }
  std::string error;
  EXPECT_EQ(nullptr, OpenOutput(node, kSeeking, &error));
  EXPECT_EQ(node + ": cannot write: not a regular file, and this output needs to seek", error);
  EXPECT_EQ(std::vector<std::string>{"mynull"}, folder.List());
}

TEST_P(PosixOutput, AFullDeviceGivesTheSystemsReason) {
  struct stat st {};
  if (::stat("/dev/full", &st) != 0 || !S_ISCHR(st.st_mode)) GTEST_SKIP() << "no /dev/full here";
  std::string error;
  auto out = OpenOutput("/dev/full", kKeep, &error);
  ASSERT_NE(nullptr, out) << error;
  const std::vector<char> block(65536, 'x');
  EXPECT_FALSE(out->Write(block.data(), block.size()));
  EXPECT_EQ("/dev/full: cannot write: No space left on device", out->Error());
  ASSERT_EQ(0, ::stat("/dev/full", &st));
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A regular target that became something else before Commit is not
// renamed over.
TEST_P(PosixOutput, ATargetThatBecameAFifoIsNotRenamedOver) {
  Folder folder;
  const std::string path = folder.Path("out.wav");
  WriteText(path, "old");
  std::string error;
  auto out = OpenOutput(path, kReplace, &error);
  ASSERT_NE(nullptr, out) << error;
  ASSERT_TRUE(Put(out.get(), "new"));
  ASSERT_EQ(0, ::unlink(path.c_str()));
  ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600));
  EXPECT_FALSE(out->Commit());
  EXPECT_EQ(path + ": cannot write: not a regular file, and this output needs to seek", out->Error());
  out.reset();
  struct stat st {};
  ASSERT_EQ(0, ::lstat(path.c_str(), &st));
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(std::vector<std::string>{"out.wav"}, folder.List());
}

// A signal in the middle of a write: the temporary goes, the target stays
// as it was, and the process ends by that signal.
TEST_P(PosixOutput, ASignalMidWriteLeavesTheTargetAndNoTemporary) {
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal));
    Folder folder;
    const std::string path = folder.Path("out.wav");
    WriteText(path, "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Whatever the test runner ignores, the clean-up meets the defaults.
      for (const int reset : {SIGINT, SIGTERM, SIGHUP}) ::signal(reset, SIG_DFL);
      ape::InstallOutputCleanup();
      std::string error;
      auto out = OpenOutput(path, kReplace, &error);
      const std::vector<char> block(1 << 20, 'x');
      if (out == nullptr || !out->Write(block.data(), block.size())) ::_exit(3);
      // A named temporary is in the folder now; a nameless one is not.
      const size_t expected = GetParam() ? 1 : 2;
      if (folder.List().size() != expected) ::_exit(4);
      ::kill(::getpid(), signal);
      ::_exit(5);  // not reached
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(signal, WTERMSIG(status));
    EXPECT_EQ("old", ReadText(path));
    EXPECT_EQ(std::vector<std::string>{"out.wav"}, folder.List());
  }
}

}  // namespace
