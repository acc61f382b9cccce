#include "cue/track_address.h"

#include <limits>

namespace cue {

TrackAddress ParseTrackAddress(std::string_view text) {
  TrackAddress address;
  address.file = std::string(text);
  const size_t bar = text.rfind('|');
  if (bar == std::string_view::npos) return address;
  const std::string_view number = text.substr(bar + 1);
  uint64_t value = 0;
  bool plain = !number.empty();
  for (char c : number) {
    if (c < '0' || c > '9') {
      plain = false;
      break;
    }
    // Saturates past the range; the digits go on being checked.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (!plain) {
    address.problem = number.empty() ? std::string("no track number after the last '|'")
                                     : "'" + std::string(number) + "' after the last '|' is not a track number";
    return address;
  }
  if (value > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    address.problem = "track " + std::string(number) + " is out of range (at most " +
                      std::to_string(std::numeric_limits<int32_t>::max()) + ")";
    return address;
  }
  address.file = std::string(text.substr(0, bar));
  address.hasTrack = true;
  address.track = static_cast<int32_t>(value);
  return address;
}

}  // namespace cue
