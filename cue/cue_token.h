#pragma once
#include <cstdint>

namespace cue {

// Room for a sheet text value: 64 characters and the terminator.
constexpr int kCueTextSize = 65;
constexpr int kCueTextMax = kCueTextSize - 1;

// Copies the first 64 characters of `source` (at most `length` bytes) into
// `target` and terminates it.
void CopyCueText(char* target, const char* source, int32_t length = -1);

}  // namespace cue

// Value of a token, shared by the scanner and the parser: an integer for
// NUMBER, a text for STRING; both start at the first byte.
union CueTokenValue {
  int32_t number;
  char text[cue::kCueTextSize];
};
