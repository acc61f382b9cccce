// Win32FileIo on the real Win32 file API.
#include "ape/container/win32_file_io.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ape/container/error_code.h"
#include "tests/container/huge_file_marks.h"
#include "windows_env.h"

namespace {

using ape::SeekOrigin;
using ape::Win32FileIo;

// What GetSize and GetPosition report when no file is open.
constexpr int32_t kAllBits = -1;

// Byte i holds i modulo 256. In the 100-byte file each value therefore equals its offset, which
// lets a read be checked from its position alone.
std::string Counting(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i);
  return s;
}

// Gives each test its own new 100-byte file, so a test may write to it or change its attributes
// without affecting others. path_ serves direct Win32 calls and name_ is the same file as UTF-16
// for Win32FileIo.
class Win32FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = folder_.path() / L"hundred.bin";
    wintest::WriteFile(path_, Counting(100));
    name_ = folder_.Name(L"hundred.bin");
  }
  // Points into name_, so it is valid only while the fixture lives and name_ is unchanged.
  const ape::WideChar* name() const { return name_.c_str(); }

  wintest::TempFolder folder_;
  std::filesystem::path path_;
  std::u16string name_;
};

struct ReadCase {
  const char* label;
  int32_t position;
  uint32_t count;
  // The count cut off at the end of the 100-byte file, never below 0: 64 bytes asked at 90 give
  // 10, and 8 asked at 150 give 0.
  uint32_t expectedBytes;  // bytes from `position` on
};

class Win32ReadTest : public Win32FileIoTest, public ::testing::WithParamInterface<ReadCase> {};

// A read that meets the end of a file is a success with a smaller count, not an error, and a seek
// beyond the end is allowed.
TEST_P(Win32ReadTest, ReadsWhatTheFileHolds) {
  const ReadCase& c = GetParam();
  Win32FileIo io;
  ASSERT_EQ(io.Open(name()), 0);
  ASSERT_EQ(io.Seek(c.position, SeekOrigin::Begin), 0);
  // One byte longer than the request, so there is a guard byte even when the full count arrives.
  // No byte in the file exceeds 99, so 0xEE cannot have come from it.
  std::vector<uint8_t> buffer(c.count + 1, 0xEE);
  // A non-zero start shows that Read sets the count even when it delivers nothing.
  uint32_t got = 12345;
  EXPECT_EQ(io.Read(buffer.data(), c.count, &got), 0);
  EXPECT_EQ(got, c.expectedBytes);
  for (uint32_t i = 0; i < c.expectedBytes; ++i) ASSERT_EQ(buffer[i], c.position + i) << i;
  EXPECT_EQ(buffer[c.expectedBytes], 0xEE) << "written beyond what was read";
  // The position advances by the bytes delivered, not by those requested: from 90 to 100 when 64
  // are asked, and not at all from 150.
  EXPECT_EQ(io.GetPosition(), c.position + static_cast<int32_t>(c.expectedBytes));
}

// The labels become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Win32ReadTest,
                         ::testing::Values(ReadCase{"nothing", 10, 0, 0}, ReadCase{"inside", 10, 20, 20},
                                           ReadCase{"whole", 0, 100, 100},
                                           ReadCase{"across_the_end", 90, 64, 10},
                                           ReadCase{"at_the_end", 100, 8, 0},
                                           ReadCase{"beyond_the_end", 150, 8, 0}),
                         [](const auto& param) { return std::string(param.param.label); });

struct SeekCase {
  const char* label;
  int64_t distance;
  SeekOrigin origin;
  // Absolute, after the move from 40: -15 from there is 25, and -30 from the end of 100 bytes is
  // 70. For a refused move it is still 40.
  int64_t expectedPosition;  // from position 40
  int32_t expectedResult;
};

class Win32SeekTest : public Win32FileIoTest, public ::testing::WithParamInterface<SeekCase> {};

// The distance past 4 GiB has 32 zero low bits, so cutting it to 32 bits would leave the position
// at 40 and fail the check. The refused moves would land at 100 - 128 = -28 and 40 - 41 = -1.
TEST_P(Win32SeekTest, MovesOrStaysAndReportsWhich) {
  const SeekCase& c = GetParam();
  Win32FileIo io;
  ASSERT_EQ(io.Open(name()), 0);
  ASSERT_EQ(io.Seek(40, SeekOrigin::Begin), 0);
  EXPECT_EQ(io.Seek(c.distance, c.origin), c.expectedResult);
  EXPECT_EQ(io.GetPosition(), c.expectedPosition);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32SeekTest,
                         ::testing::Values(SeekCase{"begin", 7, SeekOrigin::Begin, 7, 0},
                                           SeekCase{"current_back", -15, SeekOrigin::Current, 25, 0},
                                           SeekCase{"end_back", -30, SeekOrigin::End, 70, 0},
                                           SeekCase{"end", 0, SeekOrigin::End, 100, 0},
                                           // Past 4 GiB: positions are 64-bit.
                                           SeekCase{"past_4GiB", int64_t{5} << 32, SeekOrigin::Current,
                                                    (int64_t{5} << 32) + 40, 0},
                                           // A refused move leaves the position alone.
                                           SeekCase{"before_start_from_end", -128, SeekOrigin::End, 40, -1},
                                           SeekCase{"before_start_from_current", -41, SeekOrigin::Current, 40, -1}),
                         [](const auto& param) { return std::string(param.param.label); });

// Files that may be read but not written open too.
struct ReadOnlyCase {
  const char* label;
  bool heldWithoutWriteSharing;  // else the file has the read-only attribute
};

class Win32ReadOnlyTest : public Win32FileIoTest, public ::testing::WithParamInterface<ReadOnlyCase> {};

// Covers two ways in which write access is denied, by another handle's share mode and by the file
// attribute. An Open that insisted on write access would fail in both.
TEST_P(Win32ReadOnlyTest, OpensForReadingOnly) {
  HANDLE holder = INVALID_HANDLE_VALUE;
  const std::wstring native = path_.wstring();
  if (GetParam().heldWithoutWriteSharing) {
    // Sharing only reads makes Windows refuse every open that asks for write access while this
    // handle lives.
    holder = CreateFileW(native.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  } else {
    ASSERT_TRUE(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    // Tests whether the attribute really blocks writing here; if it does not, the case would prove
    // nothing.
    HANDLE probe = CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      // wine maps the attribute to the file's mode bits, which root ignores.
      CloseHandle(probe);
      // DeleteFileW refuses a file marked read-only, so the mark is removed before the folder is
      // cleaned up.
      SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
      GTEST_SKIP() << "this user may write files marked read-only";
    }
  }
  {
    // The inner block ends the life of io before the holder is closed and the attribute is reset.
    Win32FileIo io;
    ASSERT_EQ(io.Open(name()), 0);
    uint8_t buffer[100];
    uint32_t got = 0;
    EXPECT_EQ(io.Read(buffer, 100, &got), 0);
    EXPECT_EQ(got, 100u);
  }
  if (holder != INVALID_HANDLE_VALUE) CloseHandle(holder);
  SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32ReadOnlyTest,
                         ::testing::Values(ReadOnlyCase{"held_by_another_reader", true},
                                           ReadOnlyCase{"read_only_attribute", false}),
                         [](const auto& param) { return std::string(param.param.label); });

// An input is only read, even when it may be written; others may still
// open it to write (a tag editor) while it is open.
TEST_F(Win32FileIoTest, OpensForReadingOnlyAndSharesWriting) {
  Win32FileIo io;
  ASSERT_EQ(io.Open(name()), 0);
  // A reader that lets nobody write opens it too: it is not held for writing.
  HANDLE reader = CreateFileW(path_.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  // Must be closed before the next open: this handle does not share writing, so the writer would
  // be refused because of it and not because of io.
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  // Both share modes have to agree. io must share writing for this to succeed, and this handle
  // must share reading because io already has read access.
  HANDLE writer = CreateFileW(path_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  // What another handle writes is read through this one.
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "xy", 2, &written, nullptr));
  CloseHandle(writer);
  char back[2] = {};
  uint32_t got = 0;
  ASSERT_EQ(io.Seek(0, SeekOrigin::Begin), 0);
  EXPECT_EQ(io.Read(back, 2, &got), 0);
  // The string is built from the count read, so a short read fails here too.
  EXPECT_EQ(std::string(back, got), "xy");
}

// Open gives up the old file even when the new one cannot be opened. Afterwards size and position
// report no file, while GetName still returns the last name that opened successfully.
TEST_F(Win32FileIoTest, FailedOpenClosesThePreviousFileAndKeepsItsName) {
  Win32FileIo io;
  ASSERT_EQ(io.Open(name()), 0);
  const std::u16string missing = folder_.Name(L"missing.bin");
  EXPECT_EQ(io.Open(missing.c_str()), -1);
  EXPECT_EQ(io.GetSize(), kAllBits);
  EXPECT_EQ(io.GetPosition(), kAllBits);
  ape::WideChar stored[ape::kMaxPath] = {};
  EXPECT_EQ(io.GetName(stored), 0);
  EXPECT_EQ(std::u16string(stored), name_);
}

TEST_F(Win32FileIoTest, ClosedObjectFailsEveryOperationButClose) {
  Win32FileIo io;
  uint8_t buffer[4];
  // Starts at 99 to show that a failed Read sets the count to 0.
  uint32_t count = 99;
  EXPECT_EQ(io.Read(buffer, 4, &count), ape::ErrorCode::ReadFailed);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(io.GetPosition(), kAllBits);
  EXPECT_EQ(io.GetSize(), kAllBits);
  EXPECT_EQ(io.Seek(4, SeekOrigin::Begin), -1);
  // Closing is harmless without an open file and may be repeated.
  EXPECT_EQ(io.Close(), 0);
  EXPECT_EQ(io.Close(), 0);
}

// Bytes past 2 and 4 GiB of a sparse file (extended by SetEndOfFile) read
// at their places: the size and the positions are 64-bit.
TEST_F(Win32FileIoTest, FilesPast4GiBAreReadAtTheirPlaces) {
  {
    // Opened without sharing, so it has to be closed before Win32FileIo can open the file.
    HANDLE h = CreateFileW(path_.wstring().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    // The result is not checked; whether the file can be extended below decides if the test runs.
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER at;
    at.QuadPart = huge_file::kSize;
    // SetEndOfFile cuts or extends at the current file pointer, so the pointer has to move first.
    const bool extended = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    // When the file could not be extended, the loop condition skips the marks and the test is
    // skipped after the handle is closed.
    for (size_t i = 0; extended && i < std::size(huge_file::kMarks); ++i) {
      uint8_t mark[huge_file::kMarkBytes];
      huge_file::Mark(i, mark);
      at.QuadPart = huge_file::kMarks[i];
      DWORD written = 0;
      ASSERT_TRUE(SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && WriteFile(h, mark, sizeof mark, &written, nullptr));
    }
    CloseHandle(h);
    if (!extended) GTEST_SKIP() << "no sparse files here";
  }
  Win32FileIo io;
  ASSERT_EQ(io.Open(name()), 0);
  huge_file::ExpectMarksAtTheirPlaces(io);
  io.Close();
  // The folder's clean-up removes it; it takes no room meanwhile.
}

TEST_F(Win32FileIoTest, WideNamesReachTheFileSystemUnchanged) {
  // The last two characters are not in code page 1252, so a detour through that code page would
  // lose them.
  const std::wstring leaf = L"caf\u00e9 \u20ac \u4e2d\u6587.bin";
  const std::u16string wide = folder_.Name(leaf);
  wintest::WriteFile(folder_.path() / leaf, Counting(3));
  Win32FileIo io;
  EXPECT_EQ(io.Open(wide.c_str()), 0);
  // The three bytes written above show that the file opened is the one meant.
  EXPECT_EQ(io.GetSize(), 3);
  ape::WideChar stored[ape::kMaxPath] = {};
  io.GetName(stored);
  EXPECT_EQ(std::u16string(stored), wide);
}

TEST_F(Win32FileIoTest, NamesBeyondTheNameBufferAreRefused) {
  // 259 characters and the terminator fit; the open itself may then fail on
  // the file system's own limits, but never writes past the buffer.
  std::u16string tooLong = name_;
  // Makes the name exactly kMaxPath characters long, 260, which leaves no place for the
  // terminator: one more than the longest name that fits.
  tooLong.resize(ape::kMaxPath, u'x');
  Win32FileIo io;
  EXPECT_EQ(io.Open(tooLong.c_str()), -1);
  EXPECT_EQ(io.Open(static_cast<const ape::WideChar*>(nullptr)), -1);
}

// A pipe delivers what has been written so far: one read gathers the
// pieces, and a broken pipe ends it with the bytes that did arrive counted.
struct PipeCase {
  const char* label;
  uint32_t request;
  int32_t expectedResult;
};

class Win32PipeReadTest : public ::testing::TestWithParam<PipeCase> {};

TEST_P(Win32PipeReadTest, GathersPiecesUntilTheCountOrAFailure) {
  // The process id separates test programs running at once, and the serial number separates the
  // cases within one.
  static int serial = 0;
  const std::wstring pipeName =
      L"\\\\.\\pipe\\ape_read_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++serial);
  // A byte pipe keeps no message boundaries, and reads on it return what is there without waiting
  // for the full count.
  HANDLE server = CreateNamedPipeW(pipeName.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  const std::string pieces[] = {"0123456789", "abcdefghij", "ABCDEFGHIJ"};
  // Needs its own thread: ConnectNamedPipe waits for the Open below and each flush waits for the
  // Read, so a single thread would block for good. If Open comes first, ConnectNamedPipe reports
  // failure although the pipe is connected, so its result is ignored.
  std::thread writer([&] {
    ConnectNamedPipe(server, nullptr);
    for (const std::string& piece : pieces) {
      DWORD written = 0;
      WriteFile(server, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr);
      FlushFileBuffers(server);  // waits until the reader has taken it
    }
    // Disconnecting discards unread data, which the flush after the last piece prevents. A reader
    // that still wants more then gets an error.
    DisconnectNamedPipe(server);
    CloseHandle(server);
  });

  Win32FileIo io;
  const std::u16string name(pipeName.begin(), pipeName.end());
  ASSERT_EQ(io.Open(name.c_str()), 0);
  std::vector<char> buffer(GetParam().request, '.');
  uint32_t got = 0;
  // Each piece is flushed before the next is written, so filling 30 bytes takes several system
  // reads. With 40 requested, the read after the third piece fails, yet the 30 bytes that arrived
  // are still counted and kept.
  EXPECT_EQ(io.Read(buffer.data(), GetParam().request, &got), GetParam().expectedResult);
  EXPECT_EQ(got, 30u);
  EXPECT_EQ(std::string(buffer.data(), 30), pieces[0] + pieces[1] + pieces[2]);
  io.Close();
  // The thread uses locals of this test by reference, so it must end before they do.
  writer.join();
}

INSTANTIATE_TEST_SUITE_P(Cases, Win32PipeReadTest,
                         ::testing::Values(PipeCase{"exactly_what_comes", 30, 0},
                                           PipeCase{"more_than_comes", 40, ape::ErrorCode::ReadFailed}),
                         [](const auto& param) { return std::string(param.param.label); });

}  // namespace
