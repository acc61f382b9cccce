/*
 * Keeps a running reflected CRC-32 with no inversion at either end, so a message can be fed in
 * pieces by passing each result back in. One byte table, computed at compile time, yields both the
 * exported table and the slices that fold eight bytes per step. Crc32Update gives the leading
 * multiple of 16 bytes of a long buffer to the carry-less multiply form when there is one, and the
 * table form finishes the rest.
 */
#include "ape/common/crc32.h"

#include <array>

#include "ape/common/cpu.h"

namespace ape {
namespace {
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // For n = 1 the first pass gives 0xEDB88320 and the eighth 0x77073096, the value asserted
    // below.
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kTable = MakeTable();
static_assert(kTable[1] == 0x77073096u);

// Slice-by-8: kSlices[j][n] is the CRC of byte n followed by j zero bytes,
// so eight bytes fold with eight independent look-ups.
constexpr std::array<std::array<uint32_t, 256>, 8> MakeSlices() {
  std::array<std::array<uint32_t, 256>, 8> slices{};
  slices[0] = kTable;
  for (size_t j = 1; j < 8; ++j) {
    for (size_t n = 0; n < 256; ++n) {
      const uint32_t c = slices[j - 1][n];
      slices[j][n] = (c >> 8) ^ kTable[c & 0xFF];
    }
  }
  return slices;
}
constexpr std::array<std::array<uint32_t, 256>, 8> kSlices = MakeSlices();

inline uint32_t LoadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
}  // namespace

const uint32_t Crc32Table[256] = {
#define ROW(i) kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], kTable[i + 4], kTable[i + 5], \
               kTable[i + 6], kTable[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint32_t Crc32UpdateTable(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (; size >= 8; size -= 8, p += 8) {
    // The running CRC overlaps only the first four bytes. Byte 0 has seven bytes after it, hence
    // slice 7; the last byte uses slice 0.
    const uint32_t a = crc ^ LoadLe32(p);
    const uint32_t b = LoadLe32(p + 4);
    crc = kSlices[7][a & 0xFF] ^ kSlices[6][(a >> 8) & 0xFF] ^ kSlices[5][(a >> 16) & 0xFF] ^
          kSlices[4][a >> 24] ^ kSlices[3][b & 0xFF] ^ kSlices[2][(b >> 8) & 0xFF] ^
          kSlices[1][(b >> 16) & 0xFF] ^ kSlices[0][b >> 24];
  }
  for (; size > 0; --size, ++p) crc = Crc32Byte(crc, *p);
  return crc;
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  // Chosen once; the processor does not change.
  static const Crc32FoldFunction fold = HasPclmul() ? Crc32FoldClmul() : nullptr;
  const auto* p = static_cast<const uint8_t*>(data);
  if (fold != nullptr && size >= 64) {
    // The fold takes only multiples of 16: of 100 bytes it gets 96, and the table form the last 4.
    const size_t whole = size & ~size_t{15};
    crc = fold(crc, p, whole);
    p += whole;
    size -= whole;
  }
  return Crc32UpdateTable(crc, p, size);
}

}  // namespace ape
