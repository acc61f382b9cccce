// The buffered byte stream: seeking from every origin, reads that cross the
// buffer, short reads and the end of the file, the handle and its address.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "framework/byte_stream.h"
#include "temp_dir.h"

// The writer the tests hand the framework (test_writer.cpp).
const FileWriter* TestFileWriter();

namespace {

// Three full buffers and a partial fourth, so the tests can cross refills, read more than a buffer
// at once and meet an end that is not on a buffer boundary.
constexpr int kFileSize = 3 * BYTE_STREAM_BUFFER_SIZE + 123;

class ByteStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bytes_ = Pattern(kFileSize);
    name_ = dir_.Write("data.bin", bytes_);
    ASSERT_EQ(bio_open(&s_, name_.c_str(), URL_RDONLY), 0);
  }
  // Runs even when the open in SetUp fails, so bio_close must accept a stream that never opened.
  // It also runs before the members are destroyed, so the stream is closed while dir_ still
  // exists.
  void TearDown() override { bio_close(&s_); }

  // Reads `count` bytes and checks them against the file at `at`.
  void ExpectRead(int64_t at, int count, int expected) {
    // One byte more than requested, filled with 0xEE, stands guard behind the area bio_read may
    // write. It also keeps the vector non-empty when count is 0.
    std::vector<uint8_t> got(size_t(count) + 1, 0xEE);
    ASSERT_EQ(bio_read(&s_, got.data(), count), expected) << "at " << at;
    // Only the delivered bytes are compared. With expected 0 the loop never runs, so an `at`
    // beyond the end never indexes bytes_.
    for (int i = 0; i < expected; ++i) ASSERT_EQ(got[i], bytes_[size_t(at + i)]) << at + i;
    EXPECT_EQ(got[size_t(count)], 0xEE);
  }

  TempDir dir_;
  std::vector<uint8_t> bytes_;
  std::string name_;
  // Value-initialised, so the stream starts out zeroed before bio_open fills it.
  ByteIOContext s_{};
};

struct SeekCase {
  const char* what;
  int64_t offset;
  int whence;
  int64_t expected;  // new position, or -1
};

TEST_F(ByteStreamTest, SeeksFromEveryOrigin) {
  // The rows share one stream and build on each other: 1000, then +50 gives 1050, then -1050 gives
  // 0. Reordering them changes what the relative rows must expect.
  const SeekCase cases[] = {
      {"start", 1000, 0, 1000},
      {"current forward", 50, 1, 1050},
      {"current back", -1050, 1, 0},
      {"end", 0, 2, kFileSize},
      {"before the end", -128, 2, kFileSize - 128},
      {"past the end", 10, 2, kFileSize + 10},
      {"before the start", -1, 0, -1},
      {"before the start from the end", -kFileSize - 1, 2, -1},
      {"unknown origin", 0, 3, -1},
  };
  // Holds the last position a seek accepted. The refused rows at the end must all still report
  // kFileSize + 10, left by the "past the end" row.
  int64_t position = 0;
  ASSERT_EQ(bio_seek(&s_, 0, 0), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(bio_seek(&s_, c.offset, c.whence), c.expected);
    if (c.expected >= 0) position = c.expected;
    EXPECT_EQ(bio_tell(&s_), position);  // a refused seek leaves the position
  }
}

TEST_F(ByteStreamTest, ReadsAcrossBufferBoundariesAndShortAtTheEnd) {
  struct ReadCase {
    int64_t at;
    int count;
    int expected;
  };
  // Each row seeks from the start of the file, so these rows do not depend on their order. The
  // second takes 3 bytes before the first buffer boundary and 4 after it.
  const ReadCase cases[] = {
      {0, 10, 10},
      {BYTE_STREAM_BUFFER_SIZE - 3, 7, 7},              // crosses a refill
      {5, 2 * BYTE_STREAM_BUFFER_SIZE + 9, 2 * BYTE_STREAM_BUFFER_SIZE + 9},  // larger than the buffer
      {kFileSize - 4, 10, 4},                          // short at the end
      {kFileSize, 10, 0},                              // at the end
      {kFileSize + 100, 10, 0},                        // past the end
      {12, 0, 0},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(bio_seek(&s_, c.at, 0), c.at);
    ExpectRead(c.at, c.count, c.expected);
    // The position moves by the bytes delivered, not by those requested: 10 wanted at kFileSize -
    // 4 ends at kFileSize, and a read past the end does not move at all.
    EXPECT_EQ(bio_tell(&s_), c.at + c.expected);
  }
}

TEST_F(ByteStreamTest, EndOfFileIsSeenAndClearedBySeeking) {
  ASSERT_EQ(bio_seek(&s_, -2, 2), kFileSize - 2);
  // Asks for 5 bytes with 2 left. The end is checked only after a read has come up short.
  ExpectRead(kFileSize - 2, 5, 2);
  EXPECT_TRUE(bio_eof(&s_));
  ASSERT_EQ(bio_seek(&s_, 0, 0), 0);
  EXPECT_FALSE(bio_eof(&s_));
  ExpectRead(0, 3, 3);
}

TEST_F(ByteStreamTest, SeekInsideTheBufferReadsTheRightBytes) {
  ExpectRead(0, 100, 100);
  // A relative seek counts from the caller's position, not from how far the buffer has been
  // filled: 100 - 60 = 40.
  ASSERT_EQ(bio_seek(&s_, -60, 1), 40);
  ExpectRead(40, 30, 30);
  // The read of 30 bytes moved the position from 40 to 70, so 5000 more gives 5070.
  ASSERT_EQ(bio_seek(&s_, 5000, 1), 5070);
  ExpectRead(5070, 3, 3);
}

TEST_F(ByteStreamTest, HandleKnowsSizeNameAndReadsUnbuffered) {
  URLContext* h = bio_handle(&s_);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(url_size(h), kFileSize);
  EXPECT_STREQ(url_filename(h), name_.c_str());
  // An unbuffered read starts where the last seek put the stream.
  ASSERT_EQ(bio_seek(&s_, 2 * BYTE_STREAM_BUFFER_SIZE, 0), 2 * BYTE_STREAM_BUFFER_SIZE);
  uint8_t got[16];
  ASSERT_EQ(url_read_direct(h, got, 16), 16);
  EXPECT_EQ(0, std::memcmp(got, &bytes_[2 * BYTE_STREAM_BUFFER_SIZE], 16));
  // No seek in between: direct reads advance the handle themselves, so this one delivers the next
  // 16 bytes.
  ASSERT_EQ(url_read_direct(h, got, 16), 16);
  EXPECT_EQ(0, std::memcmp(got, &bytes_[2 * BYTE_STREAM_BUFFER_SIZE + 16], 16));
  ASSERT_EQ(bio_seek(&s_, kFileSize - 1, 0), kFileSize - 1);
  // One byte is left, so the first read is short and the next returns 0 for the end, not a
  // negative error.
  EXPECT_EQ(url_read_direct(h, got, 16), 1);
  EXPECT_EQ(url_read_direct(h, got, 16), 0);
}

TEST(ByteStreamAddress, NameBeforeTheBarIsOpenedAndTheRestIsParameterZero) {
  TempDir dir;
  // The four bytes let the size check below show that this file was opened, whatever follows the
  // bar in the address.
  std::string name = dir.Write("sheet.cue", {'F', 'I', 'L', 'E'});
  struct Case {
    std::string address;
    const char* parameter;  // nullptr: none
  };
  // A bar with nothing after it gives an empty parameter, which differs from no parameter at all.
  // Only the first bar splits, so "12|x" stays whole as parameter 0 and parameter 1 is absent.
  const Case cases[] = {
      {name, nullptr},
      {name + "|3", "3"},
      {name + "|", ""},
      {name + "|12|x", "12|x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    ByteIOContext s{};
    ASSERT_EQ(bio_open(&s, c.address.c_str(), URL_RDONLY), 0);
    // The handle reports the full address as given, including the bar and the parameter.
    EXPECT_STREQ(url_filename(bio_handle(&s)), c.address.c_str());
    EXPECT_EQ(url_size(bio_handle(&s)), 4);
    const char* got = url_get_parm(&s, 0);
    if (c.parameter == nullptr) {
      EXPECT_EQ(got, nullptr);
    } else {
      ASSERT_NE(got, nullptr);
      EXPECT_STREQ(got, c.parameter);
    }
    EXPECT_EQ(url_get_parm(&s, 1), nullptr);
    bio_close(&s);
  }
}

TEST(ByteStreamAddress, OpenFailuresAreReported) {
  TempDir dir;
  const std::string missing = dir.File("missing.ape");
  const std::string cases[] = {missing, missing + "|1", "|1", "", dir.File("")};
  for (const auto& address : cases) {
    SCOPED_TRACE(address);
    ByteIOContext s{};
    // After a failed open the stream has no handle, and the calls below must still return plain
    // failure values: -1 from a seek, 0 bytes from a read.
    EXPECT_LT(bio_open(&s, address.c_str(), URL_RDONLY), 0);
    EXPECT_EQ(bio_handle(&s), nullptr);
    EXPECT_EQ(bio_seek(&s, 0, 0), -1);
    uint8_t byte;
    EXPECT_EQ(bio_read(&s, &byte, 1), 0);
    EXPECT_EQ(url_get_parm(&s, 0), nullptr);
    bio_close(&s);  // closing a stream that never opened is harmless
  }
}

TEST(ByteStreamWrite, WritesSeeksBackAndOverwrites) {
  TempDir dir;
  std::string name = dir.File("out.bin");
  // Larger than one buffer, so the output cannot be held in the buffer whole before the seek back.
  std::vector<uint8_t> data = Pattern(BYTE_STREAM_BUFFER_SIZE + 500);
  ByteIOContext s{};
  ASSERT_EQ(bio_open(&s, name.c_str(), URL_WRONLY), 0);
  bio_write(&s, data.data(), int(data.size()));
  EXPECT_EQ(bio_tell(&s), int64_t(data.size()));
  // The end must count every byte written so far, including any not yet flushed from the buffer.
  EXPECT_EQ(bio_seek(&s, 0, 2), int64_t(data.size()));
  ASSERT_EQ(bio_seek(&s, 4, 0), 4);
  const uint8_t patch[3] = {1, 2, 3};
  bio_write(&s, patch, 3);
  // The stream is closed before the file is read back, and the result is checked because bio_close
  // also reports failed output.
  ASSERT_EQ(bio_close(&s), 0);
  // Applies the same patch to bytes 4 to 6 of the expected data; the rest must survive the
  // overwrite.
  std::copy(patch, patch + 3, data.begin() + 4);
  EXPECT_EQ(ReadAll(name), data);
}

TEST(ByteStreamWrite, DeferredOutputIsCreatedOnlyByItsFirstBytes) {
  TempDir dir;
  // Existing contents reveal an open that truncates: with no bytes written, the three nines must
  // still be there after the close.
  std::string untouched = dir.Write("untouched.ape", {9, 9, 9});
  ByteIOContext s{};
  ASSERT_EQ(bio_open_deferred(&s, untouched.c_str()), 0);
  EXPECT_EQ(bio_handle(&s), nullptr);
  EXPECT_EQ(bio_close(&s), 0);
  EXPECT_EQ(ReadAll(untouched), (std::vector<uint8_t>{9, 9, 9}));

  std::string written = dir.File("written.bin");
  // The same context is used again, which is possible because the close above ended its first use.
  ASSERT_EQ(bio_open_deferred(&s, written.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(written));
  const uint8_t bytes[2] = {7, 8};
  bio_write(&s, bytes, 2);
  EXPECT_EQ(bio_close(&s), 0);
  EXPECT_EQ(ReadAll(written), (std::vector<uint8_t>{7, 8}));
}

TEST(ByteStreamWrite, FailureToCreateIsReportedAtClose) {
  TempDir dir;
  std::string name = dir.File("no/such/dir/out.bin");
  ByteIOContext s{};
  // Succeeds although the parent directories do not exist, since nothing is created yet. The
  // failure arises at the write and is read from bio_close.
  ASSERT_EQ(bio_open_deferred(&s, name.c_str()), 0);
  const uint8_t bytes[2] = {7, 8};
  bio_write(&s, bytes, 2);
  EXPECT_LT(bio_close(&s), 0);
}

#ifndef _WIN32  // no file name holds a "|" on Windows
// An application's rule for where an address's name ends takes the place
// of the first "|": names may then hold "|" themselves.
TEST(ByteStreamAddress, TheApplicationsRuleEndsTheName) {
  TempDir dir;
  std::string name = dir.Write("x|y.cue", {'F', 'I', 'L', 'E'});
  // The rule returns the length of the name part. Here the last bar ends it, so "x|y.cue|2" splits
  // into "x|y.cue" and "2"; an address without a bar is all name. The lambda captures nothing, so
  // it can convert to a plain function pointer.
  url_set_address_rule([](const char* address) {
    const char* bar = std::strrchr(address, '|');
    return bar != nullptr ? size_t(bar - address) : std::strlen(address);
  });
  ByteIOContext s{};
  ASSERT_EQ(bio_open(&s, (name + "|2").c_str(), URL_RDONLY), 0);
  EXPECT_EQ(url_size(bio_handle(&s)), 4);
  ASSERT_NE(url_get_parm(&s, 0), nullptr);
  EXPECT_STREQ(url_get_parm(&s, 0), "2");
  bio_close(&s);
  // The rule is set outside any one stream, so it is removed here; the open below then splits at
  // the first bar again.
  url_set_address_rule(nullptr);
  EXPECT_LT(bio_open(&s, (name + "|2").c_str(), URL_RDONLY), 0);  // "x" does not exist
}
#endif

// The framework writes no file by itself: without the application's writer
// an output cannot be opened, and nothing is created or replaced.
TEST(ByteStreamWrite, WithoutTheApplicationsWriterNothingIsWritten) {
  TempDir dir;
  const std::string kept = dir.Write("kept.bin", {1, 2, 3});
  const std::string created = dir.File("created.bin");
  // The writer is shared by all streams, so the test puts it back below for the tests that write
  // after it.
  bio_set_file_writer(nullptr);
  ByteIOContext s{};
  EXPECT_LT(bio_open(&s, kept.c_str(), URL_WRONLY), 0);
  // A deferred open succeeds even without a writer; the lack of one shows only at the close, once
  // bytes have been written.
  ASSERT_EQ(bio_open_deferred(&s, created.c_str()), 0);
  const uint8_t bytes[2] = {7, 8};
  bio_write(&s, bytes, 2);
  EXPECT_LT(bio_close(&s), 0);
  bio_set_file_writer(TestFileWriter());
  EXPECT_EQ(ReadAll(kept), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(created));
  EXPECT_FALSE(std::filesystem::exists(created + ".part"));
}

#ifndef _WIN32
// An output's name is a file name, not an address: a "|" in it is kept.
TEST(ByteStreamWrite, AnOutputNameIsTakenWhole) {
  TempDir dir;
  const std::string name = dir.File("out|2");
  ByteIOContext s{};
  ASSERT_EQ(bio_open(&s, name.c_str(), URL_WRONLY), 0);
  const uint8_t bytes[2] = {7, 8};
  bio_write(&s, bytes, 2);
  ASSERT_EQ(bio_close(&s), 0);
  EXPECT_EQ(ReadAll(name), (std::vector<uint8_t>{7, 8}));
  // Had the name been cut at the bar like an input address, the bytes would have gone to "out".
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}
#endif

}  // namespace
