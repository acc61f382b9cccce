#pragma once
// A sheet in the tag of an APE file (a Cuesheet field, the name in any case):
// the file is an album on its own, and "album.ape|N" its track N. The sheet's
// FILE names are not used: every track lies in the file itself.
#include <cstdint>
#include <string>

#include "ape/ape.h"
#include "ape/container/ape_info.h"
#include "cue/cue_track.h"

namespace cue {

// The sheet's bytes from the tag of `info`; false when there is none.
bool ReadEmbeddedCueSheet(ape::ApeInfo* info, std::string* bytes);

// The range of `track` (from 1) of the sheet in the tag of `info`, the file
// being `name` (for messages). Results and messages as ResolveCueTrack's;
// no sheet in the tag is kCueTrackOutOfRange.
int32_t ResolveEmbeddedTrack(ape::ApeInfo* info, const std::string& name, int32_t track, CueTrackRange* range,
                             std::string* error);
// The same from the tags the library's decoder read (may be null).
int32_t ResolveEmbeddedTrack(const ape_tag* tag, const std::string& name, int32_t track, CueTrackRange* range,
                             std::string* error);

}  // namespace cue
