#pragma once
#include <cstdint>
#include <string>

namespace cue {

// Room for a text of the host's sheet model: 64 characters and the
// terminator.
constexpr int kCueTextSize = 65;
constexpr int kCueTextMax = kCueTextSize - 1;

// Copies the first 64 characters of `source` (at most `length` bytes) into
// `target` and terminates it.
void CopyCueText(char* target, const char* source, int32_t length = -1);

// A word of the sheet as scanned: a command, a bare word or the text inside
// quotes, whole.
struct CueWord {
  std::string text;
  bool quoted = false;
  int32_t line = 0;  // counted from 1
};

}  // namespace cue

// Value of a token, shared by the scanner and the parser. A word token
// carries the index of its word in the scanner's table (the arguments of a
// line follow its command there); `kind` is the token's code, `count` the
// number of arguments a list holds.
struct CueTokenValue {
  int32_t word;
  int32_t kind;
  int32_t count;
};
