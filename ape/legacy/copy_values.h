#pragma once
#include <cstdint>
#include <cstring>

namespace ape {

// Copies `count` values (nothing for a count of 0 or less); the arrays may
// be the same.
inline void CopyValues(int32_t* dst, const int32_t* src, int32_t count) {
  if (count > 0 && dst != src) std::memmove(dst, src, static_cast<size_t>(count) * sizeof(int32_t));
}

}  // namespace ape
