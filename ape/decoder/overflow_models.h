#pragma once
#include <cstdint>

namespace ape {

// Cumulative frequency tables of the range coder's overflow symbol: 64
// symbols, 65 entries rising from 0 to 65536; the width of symbol s is
// T[s + 1] - T[s]. Symbol 63 is the escape.
constexpr int kOverflowSymbols = 64;
constexpr int kOverflowEscape = 63;
// Files of versions 3900 to 3989.
extern const uint32_t OverflowModel3900[kOverflowSymbols + 1];
// Files of version 3990 and later.
extern const uint32_t OverflowModel3990[kOverflowSymbols + 1];

// Sum thresholds of the bit-count parameter k: entry 0 is 0, entry i for
// i = 1..27 is 2^(i+4), entries 28..31 are 0.
extern const uint32_t KBoundaries[32];

// The overflow symbol of a scaled value t: the largest s <= 63 with T[s] <= t.
inline int32_t FindOverflowSymbol(const uint32_t* model, uint32_t t) {
  int32_t s = 0;
  while (s < kOverflowEscape && t >= model[s + 1]) ++s;
  return s;
}

}  // namespace ape
