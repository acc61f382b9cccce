#include "ape/container/frame_data_check.h"

#include <gtest/gtest.h>

#include "ape/container/ape_header_reader.h"
#include "ape/container/memory_file_io.h"
#include "tests/container/ape_fixture.h"

namespace {

using fixture::Bytes;

int64_t Missing(const Bytes& bytes) {
  ape::MemoryFileIo io(bytes);
  ape::ApeFileInfo info;
  if (ape::ApeHeaderReader(&io).Analyze(&info) != 0) return -1;
  return ape::MissingFrameDataBytes(info, io.GetSize());
}

Bytes Prefix(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

TEST(MissingFrameDataTest, CountsWhatTheHeaderPromisesBeyondTheEnd) {
  const Bytes current = fixture::SampleCurrent().bytes;
  const size_t currentEnd = fixture::SampleCurrent::kJunk + fixture::SampleCurrent::kHeader + 330 + 12;
  const Bytes legacy = fixture::SampleLegacy().bytes;
  fixture::LegacyLayout shortTable;
  shortTable.formatFlags = 0x30;  // CreateWavHeader, seek element count
  shortTable.seekElementCount = 1;
  shortTable.seekTable = {44};
  struct Case {
    const char* label;
    Bytes bytes;
    int64_t missing;
  };
  const Case cases[] = {
      {"current_whole_with_tag", current, 0},
      {"current_without_tag", Prefix(current, currentEnd), 0},
      {"current_without_terminating_data", Prefix(current, currentEnd - 12), 12},
      {"current_cut_in_frames", Prefix(current, currentEnd - 100), 100},
      {"legacy_whole", legacy, 0},
      {"legacy_last_frame_one_byte", Prefix(legacy, 81), 0},
      {"legacy_cut_at_last_frame", Prefix(legacy, 80), 1},
      // Without an entry for the last frame there is nothing to judge by.
      {"legacy_short_seek_table", fixture::Concat({shortTable.Build(), fixture::Repeat(1, 5)}), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Missing(c.bytes), c.missing) << c.label;
}

ape::FrameDataCut Cut(const Bytes& bytes) {
  ape::MemoryFileIo io(bytes);
  ape::ApeFileInfo info;
  EXPECT_EQ(ape::ApeHeaderReader(&io).Analyze(&info), 0);
  return ape::FindFrameDataCut(info, io.GetSize());
}

// Frames of the current sample start at 222, 322 and 472 (after 90 bytes
// before the APE data and a 132-byte header) and end at 552.
TEST(FrameDataCutTest, NamesTheFrameTheFileEndsInside) {
  const Bytes current = fixture::SampleCurrent().bytes;
  const size_t framesEnd = fixture::SampleCurrent::kJunk + fixture::SampleCurrent::kHeader + 330;
  const Bytes legacy = fixture::SampleLegacy().bytes;
  struct Case {
    const char* label;
    Bytes bytes;
    int64_t missing;
    int32_t firstLost;
  };
  const Case cases[] = {
      {"whole", current, 0, -1},
      {"only_terminating_data_missing", Prefix(current, framesEnd), 12, -1},
      {"inside_the_last_frame", Prefix(current, framesEnd - 1), 13, 2},
      {"at_the_last_frame's_start", Prefix(current, framesEnd - 80), 92, 2},
      {"inside_the_second_frame", Prefix(current, framesEnd - 100), 112, 1},
      {"inside_the_first_frame", Prefix(current, framesEnd - 300), 312, 0},
      // Older files do not say where the last frame ends: a file that holds
      // every frame's start may hold every frame whole.
      {"legacy_last_frame_one_byte", Prefix(legacy, 81), 0, -1},
      {"legacy_cut_before_the_last_frame", Prefix(legacy, 60), 21, 0},
  };
  for (const Case& c : cases) {
    const ape::FrameDataCut cut = Cut(c.bytes);
    EXPECT_EQ(cut.missingBytes, c.missing) << c.label;
    EXPECT_EQ(cut.firstLostFrame, c.firstLost) << c.label;
  }
}

}  // namespace
