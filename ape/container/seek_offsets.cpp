#include "ape/container/seek_offsets.h"

#include <algorithm>

namespace ape {
namespace {
constexpr uint64_t kSpan = uint64_t{1} << 32;
// Frames of a few blocks still get room for their own overhead.
constexpr int64_t kLeastFrameBytes = int64_t{1} << 20;
}  // namespace

int64_t MaxFrameBytes(int64_t blocksPerFrame, int64_t blockAlign) {
  return std::max(kLeastFrameBytes, 2 * std::max<int64_t>(blocksPerFrame, 0) * std::max<int64_t>(blockAlign, 0));
}

void ReconstructSeekOffsets(uint64_t* entries, uint32_t count, int64_t maxFrameBytes) {
  if (count == 0) return;
  const auto reach = static_cast<uint64_t>(std::max<int64_t>(maxFrameBytes, 0));
  // The first frame follows the header, which lies in the first 4 GiB.
  uint64_t taken = entries[0] & (kSpan - 1);
  entries[0] = taken;
  for (uint32_t i = 1; i < count; ++i) {
    const auto stored = static_cast<uint32_t>(entries[i]);
    const uint32_t step = stored - static_cast<uint32_t>(taken);  // modulo 2^32
    if (step <= reach) {
      taken += step;
      entries[i] = taken;
    } else {
      entries[i] = (taken & ~(kSpan - 1)) | stored;
    }
  }
}

}  // namespace ape
