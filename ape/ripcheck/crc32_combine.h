#pragma once
// The CRC-32 of two byte strings one after the other from the CRCs of each
// and the second's length, in O(log length): the CRC of a whole is put
// together from the CRCs of its parts instead of a pass of its own.
#include <cstdint>

namespace ape {

// crc1 and crc2 are finished CRC-32s (zlib's: initial value and final xor
// 0xFFFFFFFF) of A and of B (length2 bytes); the result is that of A then B.
uint32_t Crc32Combine(uint32_t crc1, uint32_t crc2, uint64_t length2);

}  // namespace ape
