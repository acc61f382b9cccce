#pragma once
#include <cstddef>
#include <cstdint>

namespace ape {

// The standard reflected CRC-32 table (polynomial 0xEDB88320). Entry n is
// the CRC of the single byte n with no pre- or post-inversion.
extern const uint32_t Crc32Table[256];

inline uint32_t Crc32Byte(uint32_t crc, uint8_t byte) {
  return (crc >> 8) ^ Crc32Table[(crc ^ byte) & 0xFF];
}

// Folds `size` bytes into a running CRC (no inversion): with carry-less
// multiplies where the processor has them (long buffers), else by table.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// The two forms behind Crc32Update, for tests: the table form, and the
// carry-less multiply form for sizes that are multiples of 16 and at least
// 64 (nullptr when this build has none; the processor test is HasPclmul).
uint32_t Crc32UpdateTable(uint32_t crc, const void* data, size_t size);
using Crc32FoldFunction = uint32_t (*)(uint32_t crc, const uint8_t* data, size_t size);
Crc32FoldFunction Crc32FoldClmul();

}  // namespace ape
