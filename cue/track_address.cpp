/*
 * Splits a text at its last "|" and keeps the split only when ParseTrackNumber accepts what
 * follows the bar.
 */
#include "cue/track_address.h"

#include <limits>

namespace cue {

bool ParseTrackNumber(std::string_view text, int32_t* track, std::string* problem) {
  constexpr uint64_t kMax = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
  uint64_t value = 0;
  bool plain = !text.empty();
  for (char c : text) {
    if (c < '0' || c > '9') {
      plain = false;
      break;
    }
    // Saturates past the range; the digits go on being checked.
    if (value <= kMax) value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!plain) {
    if (problem)
      *problem = text.empty() ? std::string("no track number after the last '|'")
                              : "'" + std::string(text) + "' after the last '|' is not a track number";
    return false;
  }
  // 2147483648 gets here as kMax + 1. A longer run of digits stops growing once it has passed
  // kMax, so the uint64_t cannot wrap round to a small number.
  if (value > kMax) {
    if (problem) *problem = "track " + std::string(text) + " is out of range (at most " + std::to_string(kMax) + ")";
    return false;
  }
  if (track) *track = static_cast<int32_t>(value);
  return true;
}

TrackAddress ParseTrackAddress(std::string_view text) {
  TrackAddress address;
  address.file = std::string(text);
  const size_t bar = text.rfind('|');
  if (bar == std::string_view::npos) return address;
  // `file` already holds the whole text, so a refused number returns "a|b.cue" uncut, with
  // `problem` filled in.
  if (!ParseTrackNumber(text.substr(bar + 1), &address.track, &address.problem)) return address;
  address.file = std::string(text.substr(0, bar));
  address.hasTrack = true;
  return address;
}

}  // namespace cue
