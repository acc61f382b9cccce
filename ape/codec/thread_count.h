#pragma once
#include <cstdint>
#include <thread>

namespace ape {

// The default number of worker threads of the whole-file jobs: the
// processor count (1 when it is unknown).
inline int32_t DefaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n > 256 ? 256 : n);
}

}  // namespace ape
