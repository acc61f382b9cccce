// The CRC-32 forms against the table form and known values: every length
// around the carry-less form's 16-byte steps and 64-byte start, any start
// alignment, and a running CRC carried from call to call.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ape/common/cpu.h"
#include "ape/common/crc32.h"

namespace ape {
namespace {

TEST(Crc32, CarrylessFormEqualsTableForm) {
  const Crc32FoldFunction fold = Crc32FoldClmul();
  if (fold == nullptr || !HasPclmul()) GTEST_SKIP() << "no carry-less multiply here";
  std::mt19937 rng(32);
  std::vector<uint8_t> data(5000 + 16);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t size = 64; size <= 1100; size += 16) {
    for (size_t offset : {0, 1, 7, 15}) {
      const uint32_t start = static_cast<uint32_t>(rng());
      ASSERT_EQ(fold(start, data.data() + offset, size), Crc32UpdateTable(start, data.data() + offset, size))
          << "size " << size << " offset " << offset;
    }
  }
  // Bytes of all ones and all zeros, where every product is full or empty.
  for (uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
    std::vector<uint8_t> same(4096, fill);
    EXPECT_EQ(fold(0xFFFFFFFFu, same.data(), same.size()), Crc32UpdateTable(0xFFFFFFFFu, same.data(), same.size()));
    EXPECT_EQ(fold(0, same.data(), same.size()), Crc32UpdateTable(0, same.data(), same.size()));
  }
}

// The dispatching form on every length (the carry-less part and the
// table's tail) and carried across calls of odd sizes, as frames are.
TEST(Crc32, AnySizeAndCarriedAcrossCalls) {
  std::mt19937 rng(33);
  std::vector<uint8_t> data(3000);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  for (size_t size = 0; size <= 300; ++size) {
    ASSERT_EQ(Crc32Update(0xFFFFFFFFu, data.data() + 3, size), Crc32UpdateTable(0xFFFFFFFFu, data.data() + 3, size))
        << "size " << size;
  }
  uint32_t pieces = 0xFFFFFFFFu;
  size_t at = 0;
  for (size_t piece : {1, 63, 64, 65, 256, 17, 1000, 79, 80}) {
    pieces = Crc32Update(pieces, data.data() + at, piece);
    at += piece;
  }
  EXPECT_EQ(pieces, Crc32UpdateTable(0xFFFFFFFFu, data.data(), at));
}

}  // namespace
}  // namespace ape
