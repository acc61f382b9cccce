#include "ape/codec/cue_address.h"

#include <algorithm>
#include <cctype>

#include "ape/codec/file_system.h"
#include "cue/track_address.h"

namespace ape {

bool IsCueAddress(const char* input) {
  const cue::TrackAddress address = cue::ParseTrackAddress(input);
  // "album.ape|3": a track of the sheet embedded in an APE file.
  if (address.hasTrack) return true;
  const std::string& name = address.file;
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".cue";
}

std::string TrackAddressProblem(const std::string& input) {
  const cue::TrackAddress address = cue::ParseTrackAddress(input);
  if (!address.problem.empty()) {
    // A file whose name holds a "|" is that file.
    if (RegularFileSize(input.c_str()) >= 0) return "";
    return input + ": " + address.problem;
  }
  return "";
}

}  // namespace ape
