/*
 * Pins down how decoded value pairs become PCM bytes, singly and in runs, and the CRC kept over
 * those bytes. ReconstructBlock is first held to hand-computed bytes, range failures and
 * unsupported layouts. It then serves as the reference for ReconstructBlocks, so the run test is
 * only as good as the single-block tests.
 */
#include "ape/decoder/reconstruct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "ape/common/crc32.h"

namespace ape {
namespace {

WaveFormatEx Format(int channels, int bits) {
  WaveFormatEx f{};
  FillWaveFormatEx(&f, 44100, bits, channels);
  return f;
}

// For two channels the first sample is x - y / 2 and the second is the first plus y: 10 and -3
// give 10 + 1 = 11, then 11 - 3 = 8. Eight-bit samples are stored with 128 added, so 300 becomes
// 428, whose low byte is 0xAC.
TEST(ReconstructBlock, WritesLittleEndianPcmAndFoldsItIntoTheCrc) {
  struct Case {
    int channels, bits;
    int32_t x, y;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {2, 16, 10, -3, {0x0B, 0x00, 0x08, 0x00}},  // -3 / 2 truncates to -1
      {2, 16, -32768, 0, {0x00, 0x80, 0x00, 0x80}},
      {2, 8, 0, 0, {0x80, 0x80}},
      {2, 8, 300, 1, {0xAC, 0xAD}},  // no range check: low 8 bits
      {2, 24, -1, 2, {0xFE, 0xFF, 0xFF, 0x00, 0x00, 0x00}},
      {1, 24, -1, 0, {0xFF, 0xFF, 0xFF}},
      {1, 24, -8388608, 0, {0x00, 0x00, 0x80}},
      {1, 24, 8388607, 0, {0xFF, 0xFF, 0x7F}},
      {1, 16, 70000, 0, {0x70, 0x11}},
      {1, 16, -2, 99, {0xFE, 0xFF}},  // y is ignored for one channel
      {1, 8, -128, 0, {0x00}},
  };
  for (const Case& c : cases) {
    uint8_t out[8];
    std::memset(out, 0xCC, sizeof(out));
    uint32_t crc = 0xFFFFFFFFu;
    ASSERT_TRUE(ReconstructBlock(c.x, c.y, Format(c.channels, c.bits), out, &crc));
    EXPECT_EQ(std::vector<uint8_t>(out, out + c.bytes.size()), c.bytes) << c.channels << "/" << c.bits
                                                                         << " " << c.x;
    EXPECT_EQ(out[c.bytes.size()], 0xCC) << "wrote past the block";
    EXPECT_EQ(crc, Crc32Update(0xFFFFFFFFu, c.bytes.data(), c.bytes.size()));
  }
}

// Both samples must fit 16 bits: 0 and 65535 give -32767 and 32768, which fails, while x = -1
// moves the pair to -32768 and 32767, which just fits.
TEST(ReconstructBlock, SixteenBitStereoOutOfRangeFailsTheBlock) {
  struct Case {
    int32_t x, y;
    bool ok;
  } cases[] = {{32767, 1, false}, {32767, 0, true}, {-32768, -1, false}, {0, 65535, false},
               {-1, 65535, true}, {40000, 0, false}};
  for (const Case& c : cases) {
    uint8_t out[4] = {1, 2, 3, 4};
    uint32_t crc = 0x12345678u;
    EXPECT_EQ(ReconstructBlock(c.x, c.y, Format(2, 16), out, &crc), c.ok) << c.x << " " << c.y;
    if (!c.ok) {
      EXPECT_EQ(crc, 0x12345678u);
      EXPECT_EQ(out[0], 1);
    }
  }
}

TEST(ReconstructBlock, UnsupportedLayoutsWriteNothing) {
  struct Case {
    int channels, bits;
  } cases[] = {{2, 32}, {1, 12}, {3, 16}, {0, 16}};
  for (const Case& c : cases) {
    uint8_t out[8] = {};
    uint32_t crc = 7;
    // An unsupported layout still returns true; the unchanged CRC and buffer are what show that
    // nothing was written.
    EXPECT_TRUE(ReconstructBlock(100, 5, Format(c.channels, c.bits), out, &crc));
    EXPECT_EQ(crc, 7u);
    EXPECT_EQ(out[0], 0);
  }
}

// Runs of 16-bit stereo blocks of every length give the bytes of the
// blocks one by one and stop at the first block out of range, wherever it
// lies in a step of several blocks.
TEST(ReconstructBlocks, SixteenBitStereoRunsEqualSingleBlocks) {
  WaveFormatEx format{};
  format.nChannels = 2;
  format.wBitsPerSample = 16;
  std::mt19937 rng(16);
  constexpr int32_t kEdges[] = {-65536, -32769, -32768, -32767, -3, -1, 0, 1, 2, 32767, 32768, 65535};
  for (int32_t count = 0; count <= 19; ++count) {
    for (int32_t bad = -1; bad < count; ++bad) {
      std::vector<int32_t> x(static_cast<size_t>(count)), y(x.size());
      for (int32_t i = 0; i < count; ++i) {
        // Within range: |x| + |y| / 2 small enough for both channels.
        x[i] = static_cast<int32_t>(rng() % 30001) - 15000;
        y[i] = static_cast<int32_t>(rng() % 30001) - 15000;
        // Odd sides of both signs: the halving rounds toward zero.
        if (rng() % 4 == 0) y[i] = (rng() % 2 ? 1 : -1) * static_cast<int32_t>(2 * (rng() % 1000) + 1);
      }
      if (bad >= 0) {
        x[bad] = kEdges[static_cast<size_t>(bad) % std::size(kEdges)];
        // The two samples end up 70000 apart, wider than the 16-bit range, so the block fails
        // whatever x is. The edges vary which side fails: -65536 only the first, 65535 only the
        // second.
        y[bad] = 70000;
      }
      std::vector<uint8_t> want(static_cast<size_t>(count) * 4, 0xAA), got(want.size() + 16, 0xAA);
      int32_t wantBlocks = 0;
      uint32_t crc = 0;
      for (int32_t i = 0; i < count; ++i, ++wantBlocks) {
        // Leaving here skips the increment, so wantBlocks ends as the number of good blocks before
        // the first failure.
        if (!ReconstructBlock(x[i], y[i], format, want.data() + 4 * i, &crc)) break;
      }
      ASSERT_EQ(ReconstructBlocks(x.data(), y.data(), count, format, got.data()), wantBlocks)
          << "count " << count << " bad " << bad;
      // Bytes from the failing block up to count are not compared, so a run may have written
      // there.
      ASSERT_TRUE(std::equal(want.begin(), want.begin() + 4 * wantBlocks, got.begin()))
          << "count " << count << " bad " << bad;
      for (size_t i = 4 * static_cast<size_t>(count); i < got.size(); ++i) ASSERT_EQ(got[i], 0xAA) << "past the end";
    }
  }
}

TEST(Crc32, FrameCheckValueOfTheNineDigits) {
  const char digits[] = "123456789";
  const uint32_t crc = Crc32Update(0xFFFFFFFFu, digits, 9);
  EXPECT_EQ(crc ^ 0xFFFFFFFFu, 0xCBF43926u);
  // This is the finished CRC 0xCBF43926 shifted right by one, which leaves the top bit clear.
  EXPECT_EQ(FrameCheckValue(crc), 0x65FA1C93u);
  EXPECT_EQ(Crc32Table[1], 0x77073096u);
}

}  // namespace
}  // namespace ape
