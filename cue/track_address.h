#pragma once
// Track addresses: "SHEET|N" is track N of a CUE sheet, "FILE.ape|N" track N
// of the sheet in an APE file's Cuesheet item. The last "|" followed by a
// plain decimal number (digits only) separates the address, so a file name
// may hold "|" itself: "x|y.cue|2" is track 2 of "x|y.cue". Every reader of
// addresses (the tool's commands, the plug-in's inputs, the player) splits
// them here.
#include <cstdint>
#include <string>
#include <string_view>

namespace cue {

struct TrackAddress {
  // The sheet or APE file: the text before the "|N", or the whole text when
  // it has no track number.
  std::string file;
  // Whether the text ends in "|N" with N a plain decimal number of at most
  // 2^31 - 1 (leading zeros allowed).
  bool hasTrack = false;
  int32_t track = 0;  // N when hasTrack
  // When the text after the last "|" is not such a number ("abc", "1x", "",
  // "-1", "2147483648"): why, in words naming that text; "" otherwise. The
  // whole text is then `file`, for a file whose name holds a "|".
  std::string problem;
};

TrackAddress ParseTrackAddress(std::string_view text);

// The track number rule alone, for a number already split off (the
// framework's address parameter): true with *track set for a plain decimal
// number of at most 2^31 - 1, else false with *problem set as above.
bool ParseTrackNumber(std::string_view text, int32_t* track, std::string* problem);

}  // namespace cue
