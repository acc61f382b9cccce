#include "ape/container/seek_offsets.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using ape::MaxFrameBytes;
using ape::ReconstructSeekOffsets;
using Offsets = std::vector<uint64_t>;

constexpr uint64_t k2GiB = uint64_t{1} << 31;
constexpr uint64_t k4GiB = uint64_t{1} << 32;
constexpr int64_t kReach = int64_t{1} << 20;  // MaxFrameBytes of frames of 73,728 stereo 16-bit blocks

// Frames `step` bytes apart from `first`, `count` of them.
Offsets Evenly(uint64_t first, uint64_t step, size_t count) {
  Offsets out;
  for (size_t i = 0; i < count; ++i) out.push_back(first + i * step);
  return out;
}

// What a seek table stores of them: the low 32 bits.
Offsets Stored(const Offsets& offsets) {
  Offsets out;
  for (uint64_t offset : offsets) out.push_back(offset & 0xFFFFFFFFu);
  return out;
}

Offsets Reconstructed(Offsets entries) {
  ReconstructSeekOffsets(entries.data(), static_cast<uint32_t>(entries.size()), kReach);
  return entries;
}

TEST(SeekOffsetsTest, OrderedTablesComeBackWhole) {
  struct Case {
    const char* label;
    Offsets offsets;
  };
  const Case cases[] = {
      {"small_file", Evenly(200, 300000, 50)},
      {"across_2GiB", Evenly(k2GiB - 1000000, 300000, 10)},
      {"across_4GiB", Evenly(k4GiB - 1000000, 300000, 10)},
      {"ends_at_4GiB", Evenly(k4GiB - 900000, 300000, 4)},
      // A frame of its own past each of 2, 4, 6 and 8 GiB.
      {"across_8GiB", Evenly(200, 999999, 9000)},
      {"equal_neighbours", {100, 100, 400, 400, 700}},
      {"single_entry", {4711}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Reconstructed(Stored(c.offsets)), c.offsets) << c.label;
  }
}

TEST(SeekOffsetsTest, DamagedEntriesKeepTheirSpanAndTheRestIsRight) {
  // Frames 300,000 bytes apart across 4 GiB; one entry of each table is
  // damaged after the frames were stored.
  const Offsets good = Evenly(k4GiB - 1500000, 300000, 12);
  struct Case {
    const char* label;
    size_t at;
    uint32_t stored;   // the damaged entry
    uint64_t expected;  // what it reads as
  };
  const Case cases[] = {
      // Backwards by less than a wrap: in the span of the entry before it,
      // where its frame fails as it always did.
      {"zeroed_before_the_wrap", 2, 0, 0},
      {"backwards_before_the_wrap", 3, 0xFFF00000u, 0xFFF00000u},
      {"zeroed_after_the_wrap", 8, 0, k4GiB},
      {"backwards_after_the_wrap", 9, 0x00010000u, k4GiB + 0x00010000u},
      // Further ahead than any frame reaches.
      {"far_ahead", 7, static_cast<uint32_t>(good[7] + 0x10000000u), good[7] + 0x10000000u},
  };
  for (const Case& c : cases) {
    Offsets stored = Stored(good);
    stored[c.at] = c.stored;
    Offsets expected = good;
    expected[c.at] = c.expected;
    EXPECT_EQ(Reconstructed(stored), expected) << c.label;
  }
}

TEST(SeekOffsetsTest, TablesOfFilesBelow4GiBAreKeptAsStored) {
  // Whatever the damage, below 4 GiB no entry moves: nothing wraps there.
  const Offsets cases[] = {
      {1000, 500, 2000, 3000},                       // backwards
      {1000, 0xFFFFF000u, 5000, 9000},               // far ahead, then back
      {0x80000000u, 0x7FFFFFFFu, 0x80100000u},       // around 2 GiB
      {0xFFFFFF00u, 0xFFF00000u, 0xFFFFFFF0u},       // backwards near 4 GiB
  };
  for (const Offsets& stored : cases) {
    EXPECT_EQ(Reconstructed(stored), stored);
  }
}

TEST(SeekOffsetsTest, FrameReachFollowsTheFrameSize) {
  EXPECT_EQ(MaxFrameBytes(73728, 4), kReach);  // small frames: the least reach
  EXPECT_EQ(MaxFrameBytes(294912, 6), 2 * 294912 * 6);
  EXPECT_EQ(MaxFrameBytes(-1, 4), kReach);
}

}  // namespace
