#pragma once
#include <cstdint>

namespace ape {

// The NN filters of a compression level, in build order (largest first);
// Decompress applies them last-built first.
struct FilterShape {
  int32_t order;
  int32_t shift;
};
struct LevelFilters {
  int32_t count;  // -1: the level is not supported
  FilterShape filters[3];
  bool newRule;   // built with version 3990 whatever the file's version
};

inline LevelFilters FiltersForLevel(int32_t compressionLevel, bool allowExtraHigh) {
  switch (compressionLevel) {
    case 1000: return {0, {}, false};
    case 2000: return {1, {{16, 11}}, false};
    case 3000: return {1, {{64, 11}}, false};
    case 4000: return {2, {{256, 13}, {32, 10}}, false};
    case 5000:
      if (allowExtraHigh) return {3, {{1280, 15}, {256, 13}, {16, 11}}, true};
      return {-1, {}, false};
    default: return {-1, {}, false};
  }
}

}  // namespace ape
