/*
 * Formats block positions and spans as readable times for messages, using integer arithmetic
 * throughout.
 */
#include "ape/container/block_time.h"

#include <cstdio>

namespace ape {

std::string FormatBlockTime(int64_t block, int32_t sampleRate) {
  if (sampleRate <= 0 || block < 0) return "block " + std::to_string(block);
  // Whole seconds and the remainder are converted apart, so a large block number is not multiplied
  // by 1000 first. Block 66150 at 44100 gives 1000 + 22050 * 1000 / 44100 = 1500 ms, printed as
  // "0:01.500".
  const int64_t ms = block / sampleRate * 1000 + block % sampleRate * 1000 / sampleRate;
  const int64_t hours = ms / 3600000, minutes = ms / 60000 % 60, seconds = ms / 1000 % 60, millis = ms % 1000;
  char text[48];
  if (hours > 0) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(hours),
                  static_cast<long long>(minutes), static_cast<long long>(seconds), static_cast<long long>(millis));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", static_cast<long long>(minutes),
                  static_cast<long long>(seconds), static_cast<long long>(millis));
  }
  return text;
}

std::string FormatBlockSpan(int64_t first, int64_t end, int32_t sampleRate) {
  return FormatBlockTime(first, sampleRate) + "-" + FormatBlockTime(end, sampleRate);
}

}  // namespace ape
