#pragma once
#include <cstdint>

namespace ape {

// A signed 32-bit value whose sums, differences and products wrap around
// (two's complement), as the filter arithmetic of the older formats requires.
// Right shifts are arithmetic. Built on uint32 so that overflow is defined.
struct WrapInt {
  int32_t v = 0;

  constexpr WrapInt() = default;
  constexpr WrapInt(int32_t value) : v(value) {}  // NOLINT: implicit by design

  friend constexpr WrapInt operator+(WrapInt a, WrapInt b) {
    return WrapInt(static_cast<int32_t>(static_cast<uint32_t>(a.v) + static_cast<uint32_t>(b.v)));
  }
  friend constexpr WrapInt operator-(WrapInt a, WrapInt b) {
    return WrapInt(static_cast<int32_t>(static_cast<uint32_t>(a.v) - static_cast<uint32_t>(b.v)));
  }
  friend constexpr WrapInt operator*(WrapInt a, WrapInt b) {
    return WrapInt(static_cast<int32_t>(static_cast<uint32_t>(a.v) * static_cast<uint32_t>(b.v)));
  }
  constexpr WrapInt operator-() const { return WrapInt(0) - *this; }
  constexpr WrapInt operator>>(int shift) const { return WrapInt(v >> shift); }
  WrapInt& operator+=(WrapInt o) { return *this = *this + o; }
  WrapInt& operator-=(WrapInt o) { return *this = *this - o; }
};

}  // namespace ape
