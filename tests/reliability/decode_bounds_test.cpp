// Decoding work is bounded by the file: a header claiming frames far longer
// than the file's bytes can code makes the decoder give each frame up soon
// after its reader passes the end of the file, instead of decoding millions
// of blocks from the zeros read there. The reads the decoder makes at the
// end of the file are counted.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/container/memory_file_io.h"
#include "ape/factory/decoder_factory.h"
#include "tests/codec/codec_test_support.h"

namespace {

// Counts reads that start at or past the end of the bytes.
class CountingIo : public ape::MemoryFileIo {
 public:
  using MemoryFileIo::MemoryFileIo;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override {
    if (GetPosition() >= GetSize()) ++readsAtEnd;
    return MemoryFileIo::Read(buffer, count, bytesRead);
  }
  int readsAtEnd = 0;
};

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

struct Case {
  const char* name;
  int32_t version;
  int32_t level;
  uint32_t claimedBlocks;  // 0: the version's own frame length, claimed for the final frame
};

class LongFrames : public ::testing::TestWithParam<Case> {};

TEST_P(LongFrames, EndSoonAfterTheReaderPassesTheEndOfTheFile) {
  const Case& c = GetParam();
  ape::test::TempDir dir;
  const auto pcm = ape::test::MakePcm(ape::test::Signal::Noise, 16, 2, 3000);
  ape::EncoderOptions options;
  options.version = c.version;
  options.compressionLevel = c.level;
  options.blocksPerFrame = c.version >= 3980 ? 3000 : 0;
  const std::string path = dir.Path("one_frame.ape");
  ASSERT_EQ(ape::test::EncodeFile(path, pcm, ape::test::PcmFormat(16, 2), options), 0);
  std::vector<uint8_t> bytes = ape::test::ReadFileBytes(path);

  // One frame, claimed to hold far more blocks than its bytes code.
  uint32_t claimed = c.claimedBlocks;
  if (c.version >= 3980) {
    const size_t header = 52;  // after the descriptor
    Put32(bytes, header + 4, claimed);
    Put32(bytes, header + 8, claimed);
  } else {
    claimed = c.version >= 3950 ? 73728 * 4 : 73728;
    Put32(bytes, 28, claimed);  // final frame blocks of the 32-byte header
  }

  CountingIo io(bytes);
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, &io);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(info->GetInfo(ape::InfoId::TotalBlocks), static_cast<ape::InfoValue>(claimed));
  std::unique_ptr<ape::Decompressor> d(ape::CreateDecompressor(info, -1, -1, &error));
  ASSERT_TRUE(d) << error;
  std::vector<uint8_t> out(4096 * 4);
  int64_t blocks = 0;
  int32_t result = 0;
  int32_t got = 0;
  do {
    const int32_t r = d->GetData(out.data(), 4096, &got);
    if (r != 0) result = r;
    blocks += got;
  } while (got > 0);
  // The frame fails its check and comes out as silence, whole.
  EXPECT_EQ(result, ape::ErrorCode::InvalidChecksum);
  EXPECT_EQ(blocks, int64_t{claimed});
  // A frame decoded to its claimed end would keep reading at the end of the
  // file hundreds of times; a reader gives up after about a buffer's worth.
  RecordProperty("reads_at_end", io.readsAtEnd);
  EXPECT_LE(io.readsAtEnd, 8) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Claims, LongFrames,
                         ::testing::Values(Case{"v3990_4m_blocks", 3990, 2000, 1u << 22},
                                           Case{"v3990_extra_high_2m_blocks", 3990, 4000, 1u << 21},
                                           Case{"v3950_final_frame_full", 3950, 3000, 0},
                                           Case{"v3930_final_frame_full", 3930, 1000, 0}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });

}  // namespace

namespace {

// A frame that fails before it is decoded while the ring still holds most
// of the frame before it, read in packets of 4096 blocks as the plug-in
// reads: frame 0 fails its check, so the reader is moved to frame 1 through
// the seek table, whose entry points outside the file; frame 1 then fails
// at its start. Its silence must take exactly its own room in the ring, and
// frame 2 comes out intact.
TEST(FailedFrame, SilenceStaysWithinTheRingWhateverIsStillUndelivered) {
  ape::test::TempDir dir;
  const int32_t bpf = 16384;
  const auto pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 3 * bpf);
  ape::EncoderOptions options;
  options.blocksPerFrame = bpf;
  const std::string path = dir.Path("three_frames.ape");
  ASSERT_EQ(ape::test::EncodeFile(path, pcm, ape::test::PcmFormat(16, 2), options), 0);
  std::vector<uint8_t> bytes = ape::test::ReadFileBytes(path);
  const size_t seekTable = 52 + 24;
  const uint32_t frame0 = uint32_t(bytes[seekTable]) | uint32_t(bytes[seekTable + 1]) << 8 |
                          uint32_t(bytes[seekTable + 2]) << 16 | uint32_t(bytes[seekTable + 3]) << 24;
  bytes[frame0] ^= 0x01;                    // frame 0's stored CRC
  Put32(bytes, seekTable + 4, 0x7FFFFFF0u);  // frame 1's seek entry

  ape::MemoryFileIo io(bytes);
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, &io);
  ASSERT_EQ(error, 0);
  ASSERT_EQ(info->GetInfo(ape::InfoId::SeekByte, 1), static_cast<ape::InfoValue>(0x7FFFFFF0));
  std::unique_ptr<ape::Decompressor> d(ape::CreateDecompressor(info, -1, -1, &error));
  ASSERT_TRUE(d);
  std::vector<uint8_t> out;
  std::vector<uint8_t> packet(4096 * 4);
  int32_t got = 0;
  do {
    d->GetData(packet.data(), 4096, &got);
    out.insert(out.end(), packet.begin(), packet.begin() + got * 4);
  } while (got > 0);
  ASSERT_EQ(out.size(), pcm.size());
  const size_t frame = size_t(bpf) * 4;
  EXPECT_TRUE(std::all_of(out.begin(), out.begin() + long(2 * frame), [](uint8_t b) { return b == 0; }));
  EXPECT_TRUE(std::equal(out.begin() + long(2 * frame), out.end(), pcm.begin() + long(2 * frame)));
}

}  // namespace
