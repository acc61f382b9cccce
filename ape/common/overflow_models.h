#pragma once
#include <cstdint>

namespace ape {

// Cumulative frequency tables of the range coder's overflow symbol: 64
// symbols, 65 entries rising from 0 to 65536; the width of symbol s is
// T[s + 1] - T[s]. Symbol 63 is the escape.
constexpr int kOverflowSymbols = 64;
constexpr int kOverflowEscape = 63;
// Past the first 22 (3900) or 19 (3990) entries every symbol is 1 wide:
// T[s] = 65472 + s, so T[64] = 65536.
// Files of versions 3900 to 3989.
inline constexpr uint32_t OverflowModel3900[kOverflowSymbols + 1] = {
    0, 14824, 28224, 39348, 47855, 53994, 58171, 60926,
    62682, 63786, 64463, 64878, 65126, 65276, 65365, 65419,
    65450, 65469, 65480, 65487, 65491, 65493, 65494, 65495,
    65496, 65497, 65498, 65499, 65500, 65501, 65502, 65503,
    65504, 65505, 65506, 65507, 65508, 65509, 65510, 65511,
    65512, 65513, 65514, 65515, 65516, 65517, 65518, 65519,
    65520, 65521, 65522, 65523, 65524, 65525, 65526, 65527,
    65528, 65529, 65530, 65531, 65532, 65533, 65534, 65535,
    65536,
};
// Files of version 3990 and later.
inline constexpr uint32_t OverflowModel3990[kOverflowSymbols + 1] = {
    0, 19578, 36160, 48417, 56323, 60899, 63265, 64435,
    64971, 65232, 65351, 65416, 65447, 65466, 65476, 65482,
    65485, 65488, 65490, 65491, 65492, 65493, 65494, 65495,
    65496, 65497, 65498, 65499, 65500, 65501, 65502, 65503,
    65504, 65505, 65506, 65507, 65508, 65509, 65510, 65511,
    65512, 65513, 65514, 65515, 65516, 65517, 65518, 65519,
    65520, 65521, 65522, 65523, 65524, 65525, 65526, 65527,
    65528, 65529, 65530, 65531, 65532, 65533, 65534, 65535,
    65536,
};

// Sum thresholds of the bit-count parameter k: entry 0 is 0, entry i for
// i = 1..27 is 2^(i+4), entries 28..31 are 0.
extern const uint32_t KBoundaries[32];

}  // namespace ape
