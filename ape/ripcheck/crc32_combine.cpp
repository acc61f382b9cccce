#include "ape/ripcheck/crc32_combine.h"

#include <array>
#include <cstddef>

namespace ape {
namespace {

constexpr uint32_t kPolynomial = 0xEDB88320u;  // reflected: bit 31 is x^0

// a(x) b(x) modulo the polynomial, both reflected.
constexpr uint32_t MultiplyMod(uint32_t a, uint32_t b) {
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if (a & m) product ^= b;
    b = (b & 1) ? (b >> 1) ^ kPolynomial : b >> 1;
  }
  return product;
}

// x^(2^k) modulo the polynomial, k = 0..31; the polynomial being primitive
// of degree 32, x^(2^32) is x again, so k counts modulo 32.
constexpr std::array<uint32_t, 32> MakePowers() {
  std::array<uint32_t, 32> powers{};
  uint32_t p = 1u << 30;  // x^1
  for (uint32_t& power : powers) {
    power = p;
    p = MultiplyMod(p, p);
  }
  return powers;
}
constexpr std::array<uint32_t, 32> kPowers = MakePowers();

}  // namespace

uint32_t Crc32Combine(uint32_t crc1, uint32_t crc2, uint64_t length2) {
  // Appending n zero bytes to A multiplies its CRC's register by x^(8n).
  uint32_t shift = 1u << 31;  // x^0
  for (size_t k = 3; length2 != 0; length2 >>= 1, ++k)
    if (length2 & 1) shift = MultiplyMod(kPowers[k & 31], shift);
  return MultiplyMod(shift, crc1) ^ crc2;
}

}  // namespace ape
