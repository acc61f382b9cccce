#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/posix_file_io.h"
#include "tests/container/ape_fixture.h"
#include "tests/container/huge_file_marks.h"

namespace {

using ape::FileIo;
using ape::SeekOrigin;
using fixture::Bytes;

// Turns each byte into one UTF-16 unit, which is correct for ASCII only; names with other
// characters have to be spelled out as UTF-16.
std::u16string Wide(const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); }

// Byte i holds i modulo 256, so within the first 256 bytes a value read back tells the offset it
// came from.
Bytes Counting(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i);
  return b;
}

// Both FileIo implementations used for reading keep the same read and seek
// contract; each test of it runs on both.
struct Backend {
  const char* label;
  // Gives the caller a new object positioned over the bytes, or null if opening failed.
  std::function<std::unique_ptr<FileIo>(const Bytes&)> open;
};

std::unique_ptr<FileIo> OpenPosix(const Bytes& bytes) {
  // The counter gives each call its own file name, so one test's data does not replace another's.
  static int serial = 0;
  const std::string path = fixture::WriteTemp("io_" + std::to_string(++serial), bytes);
  auto io = std::make_unique<ape::PosixFileIo>();
  if (io->Open(Wide(path).c_str()) != 0) return nullptr;
  return io;
}

std::unique_ptr<FileIo> OpenMemory(const Bytes& bytes) { return std::make_unique<ape::MemoryFileIo>(bytes); }

class ReadContractTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ReadContractTest, ShortReadsAtTheEndAreSuccess) {
  struct Case {
    int32_t seekTo;
    uint32_t count;
    uint32_t expected;
  };
  const Case cases[] = {
      {0, 0, 0},      // nothing asked, nothing read
      {0, 40, 40},    // inside the file
      {90, 40, 10},   // across the end: what exists
      {100, 10, 0},   // at the end
      {150, 10, 0},   // beyond the end
  };
  auto io = GetParam().open(Counting(100));
  ASSERT_NE(io, nullptr);
  // All cases share one object, so each starts with an absolute seek that removes the effect of
  // the read before it. Seeking past the end must succeed too.
  for (const Case& c : cases) {
    ASSERT_EQ(io->Seek(c.seekTo, SeekOrigin::Begin), 0);
    uint8_t buffer[64] = {};
    // The odd starting value shows that Read sets the count even when it delivers nothing.
    uint32_t got = 12345;
    EXPECT_EQ(io->Read(buffer, c.count, &got), 0) << "at " << c.seekTo;
    EXPECT_EQ(got, c.expected) << "at " << c.seekTo;
    if (got > 0) {
      EXPECT_EQ(buffer[0], static_cast<uint8_t>(c.seekTo));
    }
  }
}

TEST_P(ReadContractTest, SeeksFromEachOriginAndRefusesBeforeTheStart) {
  auto io = GetParam().open(Counting(100));
  ASSERT_NE(io, nullptr);
  EXPECT_EQ(io->GetSize(), 100);
  EXPECT_EQ(io->Seek(30, SeekOrigin::Begin), 0);
  EXPECT_EQ(io->Seek(5, SeekOrigin::Current), 0);
  EXPECT_EQ(io->GetPosition(), 35);
  EXPECT_EQ(io->Seek(-10, SeekOrigin::End), 0);
  EXPECT_EQ(io->GetPosition(), 90);
  // A move before byte 0 is refused and leaves the position where it was.
  EXPECT_NE(io->Seek(-128, SeekOrigin::End), 0);
  EXPECT_EQ(io->GetPosition(), 90);
  EXPECT_NE(io->Seek(-91, SeekOrigin::Current), 0);
  EXPECT_EQ(io->GetPosition(), 90);
  // Far beyond the end and past what 32 bits address: positions are
  // 64-bit, and reads there deliver nothing.
  EXPECT_EQ(io->Seek(0x7FFFFFF0, SeekOrigin::Begin), 0);
  EXPECT_EQ(io->Seek(0x7FFFFFF0, SeekOrigin::Current), 0);
  EXPECT_EQ(io->GetPosition(), int64_t{0xFFFFFFE0});
  EXPECT_EQ(io->Seek(int64_t{5} << 32, SeekOrigin::Current), 0);
  EXPECT_EQ(io->GetPosition(), (int64_t{5} << 32) + 0xFFFFFFE0);
  uint8_t byte = 0;
  uint32_t got = 1;
  EXPECT_EQ(io->Read(&byte, 1, &got), 0);
  EXPECT_EQ(got, 0u);
  // A distance whose sum would overflow 64 bits is refused, not wrapped.
  EXPECT_NE(io->Seek(INT64_MAX, SeekOrigin::Current), 0);
  EXPECT_NE(io->Seek(INT64_MIN, SeekOrigin::End), 0);
  EXPECT_EQ(io->GetPosition(), (int64_t{5} << 32) + 0xFFFFFFE0);
}

// The label becomes the last part of the test name, so it may hold only characters that GoogleTest
// allows there.
INSTANTIATE_TEST_SUITE_P(Backends, ReadContractTest,
                         ::testing::Values(Backend{"posix", OpenPosix}, Backend{"memory", OpenMemory}),
                         [](const auto& param) { return std::string(param.param.label); });

TEST(PosixFileIoTest, MissingFileFailsAndClosesTheOpenOne) {
  const std::string path = fixture::WriteTemp("present", Counting(10));
  ape::PosixFileIo io;
  ASSERT_EQ(io.Open(Wide(path).c_str()), 0);
  // The failed open still closes the earlier file, so the calls below must fail rather than go on
  // reading it.
  EXPECT_EQ(io.Open(Wide(fixture::TempDir() + "/missing").c_str()), -1);
  uint8_t byte;
  uint32_t got = 99;
  EXPECT_EQ(io.Read(&byte, 1, &got), ape::ErrorCode::ReadFailed);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(io.GetSize(), -1);
  EXPECT_EQ(io.GetPosition(), -1);
  // The name of the last successful open stays.
  ape::WideChar name[ape::kMaxPath];
  io.GetName(name);
  EXPECT_EQ(std::u16string(name), Wide(path));
}

TEST(PosixFileIoTest, ClosedObjectFailsEveryAccess) {
  ape::PosixFileIo io;
  EXPECT_EQ(io.Close(), 0);
  EXPECT_EQ(io.Close(), 0);
  uint8_t byte = 0;
  uint32_t count = 7;
  EXPECT_EQ(io.Read(&byte, 1, &count), ape::ErrorCode::ReadFailed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(io.GetPosition(), -1);
  EXPECT_EQ(io.GetSize(), -1);
}

// Inputs are only read: a file that may be written is not opened for it,
// and a FIFO's own reader holds no write end, so its reads end.
TEST(PosixFileIoTest, OpensFilesForReadingOnly) {
  const std::string writable = fixture::WriteTemp("writable", Counting(10));
  const std::string readOnly = fixture::WriteTemp("readonly", Counting(10));
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  for (const std::string& path : {writable, readOnly}) {
    ape::PosixFileIo io;
    ASSERT_EQ(io.Open(Wide(path).c_str()), 0) << path;
    uint8_t buffer[10];
    uint32_t got = 0;
    EXPECT_EQ(io.Read(buffer, 10, &got), 0);
    EXPECT_EQ(got, 10u);
    // The access mode of the descriptor the file is open on.
    int modes = 0;
    for (int fd = 3; fd < 1024; ++fd) {
      char link[64];
      char target[4096] = {};
      std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
      if (readlink(link, target, sizeof target - 1) <= 0 || std::string(target) != path) continue;
      const int flags = fcntl(fd, F_GETFL);
      ++modes;
      EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << path;
    }
    EXPECT_EQ(modes, 1) << path;
  }

  const std::string fifo = fixture::TempDir() + "/fifo";
  ::unlink(fifo.c_str());
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // In a child that the alarm ends, so that a read that waits for ever
  // fails the test instead of hanging it.
  const pid_t child = fork();
  if (child == 0) {
    alarm(5);
    ape::PosixFileIo io;
    uint8_t byte = 0;
    uint32_t got = 1;
    _exit(io.Open(Wide(fifo).c_str()) == 0 && io.Read(&byte, 1, &got) == 0 && got == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  ::unlink(fifo.c_str());
}

TEST(PosixFileIoTest, RefusesNamesThatDoNotFitTheNameBuffer) {
  // A path of exactly 259 characters fits; 260 does not.
  std::string dir = fixture::TempDir() + "/";
  while (dir.size() < 200) {
    dir += std::string(40, 'd') + "/";
    mkdir(dir.c_str(), 0700);
  }
  const std::string fits = dir + std::string(259 - dir.size(), 'f');
  const std::string tooLong = dir + std::string(260 - dir.size(), 'g');
  ASSERT_EQ(fits.size(), 259u);
  fixture::WriteTemp(fits.substr(fixture::TempDir().size() + 1), Counting(3));
  fixture::WriteTemp(tooLong.substr(fixture::TempDir().size() + 1), Counting(3));

  ape::PosixFileIo io;
  EXPECT_EQ(io.Open(Wide(fits).c_str()), 0);
  ape::WideChar name[ape::kMaxPath];
  io.GetName(name);
  EXPECT_EQ(std::u16string(name), Wide(fits));
  EXPECT_EQ(io.Open(Wide(tooLong).c_str()), -1);
  io.GetName(name);
  EXPECT_EQ(std::u16string(name), Wide(fits));
}

TEST(PosixFileIoTest, OpensNamesOutsideAscii) {
  const std::string utf8Name = "caf\xC3\xA9-\xF0\x9F\x8E\xB5.bin";  // café-🎵
  const std::string path = fixture::WriteTemp(utf8Name, Counting(4));
  // The accented letter is two bytes in UTF-8 but one UTF-16 unit, and the note is four bytes but
  // a surrogate pair. Opening finds the file only if both are converted correctly.
  std::u16string wide = Wide(fixture::TempDir() + "/") + u"caf\u00E9-\U0001F3B5.bin";
  ape::PosixFileIo io;
  ASSERT_EQ(io.Open(wide.c_str()), 0) << path;
  EXPECT_EQ(io.GetSize(), 4);
}

TEST(PosixFileIoTest, DirectoriesAreNotOpened) {
  ape::PosixFileIo io;
  EXPECT_EQ(io.Open(Wide(fixture::TempDir()).c_str()), -1);
}

// Bytes past 2 and 4 GiB of a sparse file (no disk space taken) read at
// their places, from every origin.
TEST(PosixFileIoTest, FilesPast4GiBAreReadAtTheirPlaces) {
  const std::string path = fixture::WriteTemp("huge", {});
  {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const bool sparse = ftruncate(fd, static_cast<off_t>(huge_file::kSize)) == 0;
    for (size_t i = 0; sparse && i < std::size(huge_file::kMarks); ++i) {
      uint8_t mark[huge_file::kMarkBytes];
      huge_file::Mark(i, mark);
      ASSERT_EQ(::pwrite(fd, mark, sizeof mark, static_cast<off_t>(huge_file::kMarks[i])), 8);
    }
    ::close(fd);
    if (!sparse) {
      unlink(path.c_str());
      GTEST_SKIP() << "no sparse files here";
    }
  }
  ape::PosixFileIo io;
  ASSERT_EQ(io.Open(Wide(path).c_str()), 0);
  huge_file::ExpectMarksAtTheirPlaces(io);
  unlink(path.c_str());
}

// An extended memory file holds its bytes at the start and its tail at the
// end, with zeros between: the paths of files past 4 GiB without the memory.
TEST(MemoryFileIoTest, ExtendedFileReadsItsTailPast4GiB) {
  ape::MemoryFileIo io(Counting(16));
  constexpr int64_t kSize = (int64_t{3} << 32) + 5;
  io.Extend(kSize, {'T', 'A', 'I', 'L'});
  EXPECT_EQ(io.GetSize(), kSize);
  uint8_t buffer[12];
  uint32_t got = 0;
  ASSERT_EQ(io.Seek(-8, SeekOrigin::End), 0);
  EXPECT_EQ(io.GetPosition(), kSize - 8);
  ASSERT_EQ(io.Read(buffer, sizeof buffer, &got), 0);
  ASSERT_EQ(got, 8u);
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{0, 0, 0, 0, 'T', 'A', 'I', 'L'}));
  // Across the start's end into the zeros.
  ASSERT_EQ(io.Seek(12, SeekOrigin::Begin), 0);
  ASSERT_EQ(io.Read(buffer, 8, &got), 0);
  EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{12, 13, 14, 15, 0, 0, 0, 0}));
}

TEST(MemoryFileIoTest, FailingReadKeepsWhatArrivedBeforeIt) {
  ape::MemoryFileIo io(Counting(100));
  io.FailReadsOver(30);
  uint8_t buffer[50];
  uint32_t got = 0;
  EXPECT_EQ(io.Read(buffer, 50, &got), ape::ErrorCode::ReadFailed);
  EXPECT_EQ(got, 30u);
  EXPECT_EQ(io.Read(buffer, 0, &got), 0);
  EXPECT_EQ(got, 0u);
  ASSERT_EQ(io.Seek(31, SeekOrigin::Begin), 0);
  // These 50 bytes are more than 30 and still arrive, so the limit marks a place in the data that
  // a read may not cross, not a largest read size.
  EXPECT_EQ(io.Read(buffer, 50, &got), 0);
  EXPECT_EQ(got, 50u);
}

}  // namespace
