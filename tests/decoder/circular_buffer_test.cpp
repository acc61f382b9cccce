/*
 * Exercises the ring buffer between a writer that fills memory in place and a reader that copies
 * bytes out. Each block is filled with its own number, so lost, repeated or reordered data shows
 * in the values. The small sizes make the positions wrap after a few blocks.
 */
#include "ape/decoder/circular_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace ape {
namespace {

// Writes blocks the way the decoder does: straight at WritePointer, then
// CommitWrite.
void Write(CircularBuffer& ring, uint8_t first, int blocks, int blockBytes) {
  for (int b = 0; b < blocks; ++b) {
    for (int i = 0; i < blockBytes; ++i) ring.WritePointer()[i] = static_cast<uint8_t>(first + b);
    ring.CommitWrite(blockBytes);
  }
}

std::vector<uint8_t> Take(CircularBuffer& ring, int bytes) {
  std::vector<uint8_t> out(static_cast<size_t>(bytes));
  // Get may deliver less than asked for; the vector is cut to the count it returns.
  out.resize(static_cast<size_t>(ring.Get(out.data(), bytes)));
  return out;
}

TEST(CircularBuffer, SizesFollowTheReserve) {
  CircularBuffer ring;
  ASSERT_EQ(ring.Create(40, 8), 0);
  // 40 bytes of capacity, 8 of reserve and 1 more; only the 40 are offered as free.
  EXPECT_EQ(ring.Total(), 49);
  EXPECT_EQ(ring.FreeBytes(), 40);
  EXPECT_EQ(ring.UsedBytes(), 0);
}

TEST(CircularBuffer, KeepsOrderAcrossManyWraps) {
  CircularBuffer ring;
  ASSERT_EQ(ring.Create(40, 8), 0);  // blocks of 4 bytes, a reserve of 2 blocks
  int written = 0;
  int read = 0;
  for (int round = 0; round < 50; ++round) {
    const int blocks = ring.FreeBytes() / 4;
    Write(ring, static_cast<uint8_t>(written), blocks, 4);
    written += blocks;
    EXPECT_EQ(ring.UsedBytes(), 4 * (written - read));
    const std::vector<uint8_t> got = Take(ring, 4 * (1 + round % 7));
    for (size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i], static_cast<uint8_t>(read + static_cast<int>(i / 4))) << round;
    }
    read += static_cast<int>(got.size() / 4);
  }
}

TEST(CircularBuffer, DropBackRemovesTheNewestBytesAcrossTheWrap) {
  CircularBuffer ring;
  ASSERT_EQ(ring.Create(40, 8), 0);
  Write(ring, 1, 8, 4);  // 32 bytes
  EXPECT_EQ(Take(ring, 28).size(), 28u);
  Write(ring, 9, 4, 4);  // wraps: a block never straddles the end
  EXPECT_EQ(ring.UsedBytes(), 20);
  // Block 8 and blocks 9 to 12 are waiting, 20 bytes. Dropping 12 removes 10, 11 and 12, so block
  // 20 must follow 9.
  EXPECT_EQ(ring.DropBack(12), 12);
  EXPECT_EQ(ring.UsedBytes(), 8);
  Write(ring, 20, 1, 4);
  const std::vector<uint8_t> rest = Take(ring, 100);
  const std::vector<uint8_t> want = {8, 8, 8, 8, 9, 9, 9, 9, 20, 20, 20, 20};
  EXPECT_EQ(rest, want);
  EXPECT_EQ(ring.DropBack(5), 0);  // nothing left to drop
}

TEST(CircularBuffer, ClearAndEmptyGets) {
  CircularBuffer ring;
  ASSERT_EQ(ring.Create(16, 4), 0);
  Write(ring, 1, 3, 4);
  EXPECT_EQ(ring.Get(nullptr, 4), 0);
  uint8_t byte = 0;
  EXPECT_EQ(ring.Get(&byte, 0), 0);
  EXPECT_EQ(ring.UsedBytes(), 12);
  ring.Clear();
  EXPECT_EQ(ring.UsedBytes(), 0);
  EXPECT_EQ(ring.FreeBytes(), 16);
}

}  // namespace
}  // namespace ape
