/*
 * Runs the bit reader over small in-memory files, with buffers so short that fields cross word
 * edges, the buffer's end and the file's end. Each reading test follows the same order: Init sets
 * the buffer size, LoadAt fills the buffer from a byte offset and sets the bit position, and
 * ReadBits then consumes bits from the top of each word down. The last test asks the factory for
 * readers, with and without a file behind the source, and looks at the Init result they carry.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ape/common/bit_reader.h"
#include "ape/common/decompressor.h"
#include "ape/common/range_bit_reader.h"
#include "ape/container/error_code.h"
#include "ape/container/memory_file_io.h"
#include "stream_builder.h"

namespace ape {
namespace {

// The shared operations alone, as every reader inherits them.
class PlainReader final : public BitReader {};

std::vector<uint8_t> WordsToFile(const std::vector<uint32_t>& words) {
  test::BitWriter w;
  for (uint32_t word : words) w.Word(word);
  return w.FileBytes();
}

TEST(BitReader, InitRejectsMissingIoAndTinyBuffers) {
  MemoryFileIo io(std::vector<uint8_t>(64));
  struct Case {
    FileIo* io;
    int32_t bytes;
    int32_t expected;
  } cases[] = {
      {nullptr, 16384, ErrorCode::BadParameter},
      {&io, 0, ErrorCode::BadParameter},
      {&io, -4, ErrorCode::BadParameter},
      {&io, 4, ErrorCode::BadParameter},  // one word cannot hold a straddling field
      {&io, 8, ErrorCode::Success},
      {&io, 11, ErrorCode::Success},
  };
  // The result is checked twice because Init both returns it and keeps it for InitResult, which
  // the factory's callers depend on.
  for (const Case& c : cases) {
    PlainReader reader;
    EXPECT_EQ(reader.Init(c.io, c.bytes, 3990), c.expected) << c.bytes;
    EXPECT_EQ(reader.InitResult(), c.expected);
  }
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 11, 3990), 0);
  EXPECT_EQ(reader.BitCount(), 64u);  // rounded down to whole words
}

// The 16-byte buffer holds all four words, so no read here reaches its end and only the joining of
// neighbouring words is tested.
TEST(BitReader, ReadBitsAcrossWordBoundaries) {
  MemoryFileIo io(WordsToFile({0x12345678, 0x9ABCDEF0, 0x0F0F0F0F, 0xCAFEBABE}));
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 16, 3990), 0);
  ASSERT_EQ(reader.LoadAt(0, 0), 0);
  EXPECT_EQ(reader.ReadBits(32), 0x12345678u);
  EXPECT_EQ(reader.ReadBits(8), 0x9Au);
  // From bit 8 of a word: its low 24 bits, then the next word's top byte.
  EXPECT_EQ(reader.ReadBits(32), 0xBCDEF00Fu);
  // Bits 72 to 76 lie in 0x0F0F0F0F after its top byte: a zero nibble, then the first bit of an F.
  EXPECT_EQ(reader.ReadBits(4), 0x0u);
  EXPECT_EQ(reader.ReadBits(1), 0x1u);
  // 32 + 8 + 32 + 4 + 1 bits have been consumed.
  EXPECT_EQ(reader.BitIndex(), 77u);
}

TEST(BitReader, ReadBitsRefillsWhenTheFieldReachesTheBufferEnd) {
  MemoryFileIo io(WordsToFile({0x11111111, 0x22222222, 0x33333333, 0x44444444}));
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 8, 3990), 0);  // two words
  ASSERT_EQ(reader.LoadAt(0, 0), 0);
  EXPECT_EQ(reader.ReadBits(32), 0x11111111u);
  // 32 + 32 equals the bit count: the reader refills before reading.
  EXPECT_EQ(reader.ReadBits(32), 0x22222222u);
  // The refill moved the second word to the front and the position back from 32 to 0; reading 32
  // bits brings it to 32 again.
  EXPECT_EQ(reader.BitIndex(), 32u);
  // 8 bytes came from LoadAt and 4 from the refill, which fetches only the word that was freed.
  EXPECT_EQ(io.GetPosition(), 12);
  EXPECT_EQ(reader.ReadBits(16), 0x3333u);
  // The read starts at bit 48, and 48 + 32 passes the 64 bits held, so another refill comes first
  // and the field joins the halves of two words.
  EXPECT_EQ(reader.ReadBits(32), 0x33334444u);
}

// The file has one word more than the buffer. Later refills find nothing to read, and the words
// they could not fill must come out as zero instead of repeating earlier data.
TEST(BitReader, ReadsPastTheFileEndGiveZerosNotStaleWords) {
  MemoryFileIo io(WordsToFile({0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC}));
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 8, 3990), 0);
  ASSERT_EQ(reader.LoadAt(0, 0), 0);
  EXPECT_EQ(reader.ReadBits(32), 0xAAAAAAAAu);
  EXPECT_EQ(reader.ReadBits(32), 0xBBBBBBBBu);
  EXPECT_EQ(reader.ReadBits(32), 0xCCCCCCCCu);
  EXPECT_EQ(reader.ReadBits(32), 0u);
  EXPECT_EQ(reader.ReadBits(32), 0u);
}

TEST(BitReader, LoadAtReportsReadFailuresAndRefusesPositionsOutsideTheBuffer) {
  MemoryFileIo io(WordsToFile({1, 2, 3, 4}));
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 8, 3990), 0);
  EXPECT_EQ(reader.LoadAt(4, 40), 0);
  // Byte 4 puts words 2 and 3 in the buffer, and bit 40 is 8 bits into word 3, whose low 24 bits
  // are 3.
  EXPECT_EQ(reader.ReadBits(24), 3u);
  // Position 64 equals the bit count, the first value outside the buffer; after the refusal the
  // bit index must still lie inside.
  EXPECT_NE(reader.LoadAt(0, 64), 0);
  EXPECT_LT(reader.BitIndex(), reader.BitCount());
  io.FailReadsOver(4);
  EXPECT_EQ(reader.LoadAt(0, 0), ErrorCode::ReadFailed);
  // A failed load must not spoil the reader: the next successful LoadAt gives correct bits again.
  EXPECT_EQ(reader.LoadAt(8, 0), 0);
  EXPECT_EQ(reader.ReadBits(32), 3u);
}

TEST(BitReader, AlignToByteAndDoNothingDefaults) {
  MemoryFileIo io(WordsToFile({0xFFFFFFFF, 0}));
  PlainReader reader;
  ASSERT_EQ(reader.Init(&io, 8, 3990), 0);
  ASSERT_EQ(reader.LoadAt(0, 0), 0);
  reader.AlignToByte();
  // A position already on a byte boundary stays put, while 3 is rounded up to 8.
  EXPECT_EQ(reader.BitIndex(), 0u);
  reader.ReadBits(3);
  reader.AlignToByte();
  EXPECT_EQ(reader.BitIndex(), 8u);
  ResidualState state{3, 7};
  EXPECT_EQ(reader.DecodeResidual(&state), 0);
  EXPECT_EQ(reader.DecodeRaw(0, 0, 0), 0u);
  reader.ResetState(&state);
  EXPECT_EQ(state.k, 3u);
  // None of the three default operations may consume bits.
  EXPECT_EQ(reader.BitIndex(), 8u);
}

// A query source that answers only InfoId::Io.
class IoSource final : public Decompressor {
 public:
  explicit IoSource(FileIo* io) : io_(io) {}
  int32_t GetData(void*, int32_t, int32_t*) override { return -1; }
  int32_t Seek(int64_t) override { return -1; }
  InfoValue GetInfo(InfoId id, InfoValue, InfoValue) override {
    return id == InfoId::Io ? InfoFromPointer(io_) : -1;
  }

 private:
  // Borrowed, not owned: the file must outlive the source and the readers made from it.
  FileIo* io_;
};

TEST(CreateRangeBitReader, ReportsAFailedInit) {
  MemoryFileIo io(std::vector<uint8_t>(64));
  IoSource withIo(&io);
  IoSource withoutIo(nullptr);
  for (int32_t version : {3900, 3930, 3990, 4100}) {
    std::unique_ptr<BitReader> reader(CreateRangeBitReader(&withIo, version));
    ASSERT_NE(dynamic_cast<RangeBitReader*>(reader.get()), nullptr) << version;
    EXPECT_EQ(reader->InitResult(), 0);
    EXPECT_EQ(reader->BitCount(), 16384u * 8);
    EXPECT_EQ(reader->Version(), version);
    std::unique_ptr<BitReader> broken(CreateRangeBitReader(&withoutIo, version));
    // A failed Init still yields an object, so callers must ask InitResult and not test for null.
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->InitResult(), ErrorCode::BadParameter);
  }
}

}  // namespace
}  // namespace ape
