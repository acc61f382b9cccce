#pragma once
#include <cstdint>
#include <cstdlib>
#include <thread>

namespace ape {

// The default number of worker threads of the whole-file jobs: the
// processor count (1 when it is unknown).
inline int32_t DefaultThreadCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : static_cast<int32_t>(n > 256 ? 256 : n);
}

// Parses the value of a -j option: a whole number from 1 to 256, or 0 for
// the default. Returns -1 for anything else.
inline int32_t ParseThreadCount(const char* text) {
  if (text == nullptr || *text == '\0') return -1;
  char* end = nullptr;
  const long n = std::strtol(text, &end, 10);
  if (*end != '\0' || n < 0 || n > 256) return -1;
  return n == 0 ? DefaultThreadCount() : static_cast<int32_t>(n);
}

}  // namespace ape
