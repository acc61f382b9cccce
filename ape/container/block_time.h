#pragma once
#include <cstdint>
#include <string>

namespace ape {

// A block position as a time for messages: "m:ss.mmm", or "h:mm:ss.mmm"
// from an hour on, milliseconds rounded down. A sample rate of 0 or less
// gives "block N".
std::string FormatBlockTime(int64_t block, int32_t sampleRate);

// "FROM-TO" of the blocks [first, end).
std::string FormatBlockSpan(int64_t first, int64_t end, int32_t sampleRate);

}  // namespace ape
