#pragma once
// A sparse file past 4 GiB with marks where 32-bit positions go wrong, and
// the check that a FileIo reads every mark at its place from each origin.
// The file itself is made by each platform's own calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "ape/container/file_io.h"

namespace huge_file {

constexpr int64_t kSize = (int64_t{5} << 32) + 1000;
// Past 2 GiB, across 4 GiB, past 4 GiB, and the file's last 8 bytes.
constexpr int64_t kMarks[] = {(int64_t{1} << 31) + 7, (int64_t{1} << 32) - 2, (int64_t{9} << 31) + 3, kSize - 8};
constexpr uint32_t kMarkBytes = 8;

// What stands at mark i: 'M', the digit of i, then 1 to 6.
inline void Mark(size_t i, uint8_t out[kMarkBytes]) {
  const uint8_t mark[kMarkBytes] = {'M', static_cast<uint8_t>('0' + i), 1, 2, 3, 4, 5, 6};
  std::copy(std::begin(mark), std::end(mark), out);
}

inline void ExpectMarksAtTheirPlaces(ape::FileIo& io) {
  using ape::SeekOrigin;
  EXPECT_EQ(io.GetSize(), kSize);
  for (size_t i = 0; i < std::size(kMarks); ++i) {
    SCOPED_TRACE(kMarks[i]);
    uint8_t buffer[kMarkBytes] = {};
    uint32_t got = 0;
    ASSERT_EQ(io.Seek(kMarks[i], SeekOrigin::Begin), 0);
    EXPECT_EQ(io.GetPosition(), kMarks[i]);
    ASSERT_EQ(io.Read(buffer, kMarkBytes, &got), 0);
    EXPECT_EQ(got, kMarkBytes);
    EXPECT_EQ(buffer[1], '0' + i);
    EXPECT_EQ(io.GetPosition(), kMarks[i] + kMarkBytes);
    // The same bytes from the end, and from the position before them.
    ASSERT_EQ(io.Seek(kMarks[i] - kSize, SeekOrigin::End), 0);
    ASSERT_EQ(io.Read(buffer, kMarkBytes, &got), 0);
    EXPECT_EQ(buffer[1], '0' + i);
    ASSERT_EQ(io.Seek(0, SeekOrigin::Begin), 0);
    ASSERT_EQ(io.Seek(kMarks[i], SeekOrigin::Current), 0);
    ASSERT_EQ(io.Read(buffer, kMarkBytes, &got), 0);
    EXPECT_EQ(buffer[1], '0' + i);
  }
  // A read across the end delivers what exists.
  uint8_t tail[2 * kMarkBytes];
  uint32_t got = 0;
  ASSERT_EQ(io.Seek(-static_cast<int64_t>(kMarkBytes), SeekOrigin::End), 0);
  EXPECT_EQ(io.Read(tail, sizeof tail, &got), 0);
  EXPECT_EQ(got, kMarkBytes);
}

}  // namespace huge_file
