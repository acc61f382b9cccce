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

// Folds `size` bytes into a running CRC (no inversion).
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

}  // namespace ape
