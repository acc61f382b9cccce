// The FileIo adapter over the framework's byte stream.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "ape/container/text_convert.h"
#include "codec_test_support.h"
#include "framework/byte_stream.h"
#include "host/host_stream_io.h"

namespace {

using ape::SeekOrigin;
using host::HostStreamIo;

// Opens a stream over a file of known bytes for each test. The parameter is passed on as the
// adapter's second argument, 0 for buffered and 1 for direct, and both must behave alike.
class HostStreamIoTest : public ::testing::TestWithParam<int32_t> {
 protected:
  void SetUp() override {
    bytes_.resize(100000);
    // The pattern repeats every 253 bytes, not at a power of two, so a read that is off by 256 or
    // 4096 bytes gives different values.
    for (size_t i = 0; i < bytes_.size(); ++i) bytes_[i] = uint8_t(i % 253);
    name_ = dir_.Path("data.ape");
    ape::test::WriteFileBytes(name_, bytes_);
    ASSERT_EQ(bio_open(&stream_, name_.c_str(), URL_RDONLY), 0);
  }
  // Adapters are locals of the test bodies, so they are gone by the time the stream is closed
  // here.
  void TearDown() override { bio_close(&stream_); }

  // Does not seek: `io` must already stand at `at`, which serves only for the comparison.
  // Afterwards the position is `at + expected`, so calls can follow each other. `read` starts at
  // 12345 to expose a Read that leaves the count unset.
  void ExpectReadAt(ape::FileIo& io, size_t at, uint32_t count, uint32_t expected) {
    std::vector<uint8_t> got(count);
    uint32_t read = 12345;
    EXPECT_EQ(io.Read(got.data(), count, &read), 0);
    ASSERT_EQ(read, expected) << "at " << at;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + expected, bytes_.begin() + long(at)));
    EXPECT_EQ(io.GetPosition(), int32_t(at + expected));
  }

  ape::test::TempDir dir_;
  std::vector<uint8_t> bytes_;
  std::string name_;
  ByteIOContext stream_{};
};

TEST_P(HostStreamIoTest, StartsAtTheBeginningWhereverTheStreamWas) {
  // Moves the stream away first; an adapter that took over its position would report 5000 instead
  // of 0.
  ASSERT_EQ(bio_seek(&stream_, 5000, 0), 5000);
  HostStreamIo io(&stream_, GetParam());
  EXPECT_EQ(io.GetPosition(), 0);
  EXPECT_EQ(io.GetSize(), 100000);
  ExpectReadAt(io, 0, 16, 16);
}

TEST_P(HostStreamIoTest, SeeksFromEveryOriginAndReadsThere) {
  HostStreamIo io(&stream_, GetParam());
  struct Case {
    int32_t distance;
    SeekOrigin origin;
    int32_t result;
    int32_t position;  // after the seek
  };
  // The cases share one adapter and run in order. The third counts from where the second left it:
  // 100000 - 128 - 32 = 100000 - 160. The last two would land at -1 and must leave the position at
  // 0.
  const Case cases[] = {
      {70000, SeekOrigin::Begin, 0, 70000},
      {-128, SeekOrigin::End, 0, 100000 - 128},  // as tag reading does
      {-32, SeekOrigin::Current, 0, 100000 - 160},
      {0, SeekOrigin::Begin, 0, 0},
      {-1, SeekOrigin::Begin, -1, 0},  // refused: the position stays
      {-100001, SeekOrigin::End, -1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.position);
    EXPECT_EQ(io.Seek(c.distance, c.origin), c.result);
    EXPECT_EQ(io.GetPosition(), c.position);
    ExpectReadAt(io, size_t(c.position), 64, 64);
    // Takes back the 64 bytes just read, so that the next case starts at `c.position`.
    EXPECT_EQ(io.Seek(-64, SeekOrigin::Current), 0);
  }
}

TEST_P(HostStreamIoTest, ReadsAtTheEndAreShortNotErrors) {
  HostStreamIo io(&stream_, GetParam());
  ASSERT_EQ(io.Seek(-10, SeekOrigin::End), 0);
  ExpectReadAt(io, 100000 - 10, 64, 10);
  ExpectReadAt(io, 100000, 64, 0);
  // Seeking past the end is accepted; only the read there comes back empty, still with result 0.
  // `read` starts at 1 to prove that it is set to 0.
  ASSERT_EQ(io.Seek(1000, SeekOrigin::End), 0);
  uint8_t byte;
  uint32_t read = 1;
  EXPECT_EQ(io.Read(&byte, 1, &read), 0);
  EXPECT_EQ(read, 0u);
}

TEST_P(HostStreamIoTest, LeavesTheStreamOpen) {
  { HostStreamIo io(&stream_, GetParam()); }
  // The adapter is gone; the framework's stream still reads.
  uint8_t byte = 0;
  // The adapter does not own the stream: closing it stays with whoever opened it.
  EXPECT_EQ(bio_seek(&stream_, 7, 0), 7);
  EXPECT_EQ(bio_read(&stream_, &byte, 1), 1);
  EXPECT_EQ(byte, bytes_[7]);
}

INSTANTIATE_TEST_SUITE_P(BufferedAndDirect, HostStreamIoTest, ::testing::Values(0, 1));

TEST(HostStreamIoName, IsTheOpenedAddressCutToTheBuffer) {
  ape::test::TempDir dir;
  std::string shortName = dir.Path("album.ape");
  // The long name is split over a folder and a file because a single path component is commonly
  // limited to 255 bytes.
  std::string deep = dir.Path(std::string(200, 'd'));
  std::filesystem::create_directories(deep);
  std::string longName = deep + "/" + std::string(120, 'n') + ".ape";
  for (const std::string& name : {shortName, longName}) {
    ape::test::WriteFileBytes(name, {1, 2, 3});
    ByteIOContext stream{};
    // The "|7" is part of the address but not of the file on disk; GetName must return it as well.
    ASSERT_EQ(bio_open(&stream, (name + "|7").c_str(), URL_RDONLY), 0);
    HostStreamIo io(&stream, 0);
    // The 8 cells beyond kMaxPath hold a marker that shows any write past the permitted length.
    std::vector<ape::WideChar> buffer(ape::kMaxPath + 8, u'#');
    EXPECT_EQ(io.GetName(buffer.data()), 0);
    std::u16string expected;
    // Widens byte by byte through unsigned char, so a byte above 127 is not sign-extended.
    for (char c : name + "|7") expected += char16_t(static_cast<unsigned char>(c));
    // One of the kMaxPath cells is needed for the terminating zero.
    expected = expected.substr(0, ape::kMaxPath - 1);
    EXPECT_EQ(std::u16string(buffer.data()), expected);
    EXPECT_EQ(buffer[ape::kMaxPath], u'#');  // nothing past the buffer
    bio_close(&stream);
  }
}

// Positions and sizes past 2 and 4 GiB of a sparse file come through whole,
// buffered and direct, and bytes there are read at their places.
TEST(HostStreamIoLarge, PositionsAndSizesPast4GiBAreWhole) {
  ape::test::TempDir dir;
  std::string name = dir.Path("sparse.bin");
  ape::test::WriteFileBytes(name, {});
  // This is 10 GiB + 16. Its low 32 bits are 0x80000010, so a size cut to 32 bits would come out
  // as about 2 GiB or negative.
  const int64_t size = (int64_t(5) << 31) + 16;
  if (::truncate(name.c_str(), size) != 0) GTEST_SKIP() << "no sparse file here";
  {
    // "r+b" keeps the length just set, where "wb" would cut the file back to nothing.
    FILE* f = std::fopen(name.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(fseeko(f, static_cast<off_t>(size - 16), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite("0123456789abcdef", 1, 16, f), 16u);
    std::fclose(f);
  }
  for (int32_t direct : {0, 1}) {
    SCOPED_TRACE(direct);
    ByteIOContext stream{};
    ASSERT_EQ(bio_open(&stream, name.c_str(), URL_RDONLY), 0);
    HostStreamIo io(&stream, direct);
    EXPECT_EQ(io.GetSize(), size);
    EXPECT_EQ(io.Seek(-16, SeekOrigin::End), 0);
    EXPECT_EQ(io.GetPosition(), size - 16);
    char text[8] = {};
    uint32_t got = 0;
    ASSERT_EQ(io.Read(text, 4, &got), 0);
    EXPECT_EQ(std::string(text, got), "0123");
    // Skips "4567": four bytes were read and four are passed over, so the next read starts at "8"
    // and ends exactly at the end of the file.
    EXPECT_EQ(io.Seek(4, SeekOrigin::Current), 0);
    ASSERT_EQ(io.Read(text, 8, &got), 0);
    EXPECT_EQ(std::string(text, got), "89abcdef");
    EXPECT_EQ(io.GetPosition(), size);
    // Cut to 32 bits, this position would be 1.
    EXPECT_EQ(io.Seek((int64_t(1) << 32) + 1, SeekOrigin::Begin), 0);
    EXPECT_EQ(io.GetPosition(), (int64_t(1) << 32) + 1);
    bio_close(&stream);
  }
}

}  // namespace
