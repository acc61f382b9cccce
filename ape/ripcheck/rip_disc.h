#pragma once
// The rip a checksum run is over: a CUE sheet's audio files (an image, or
// one file per track), or audio files given one per track, opened and laid
// out as one disc.
#include <memory>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_layout.h"
#include "ape/ripcheck/rip_audio.h"

namespace ape {

struct RipDisc {
  std::string sheet;  // the sheet's path, "" for files given one per track
  std::vector<std::unique_ptr<RipAudioFile>> files;  // as the layout's
  DiscLayout layout;
  // What the figures leave out or cannot give, one line each: the sheet's
  // warnings, data tracks, a hidden track one, tracks too short for a figure.
  std::vector<std::string> notes;
};

// A single operand that ends in ".cue" (in any case), or an APE file whose
// tag holds a Cuesheet field, is a sheet; otherwise every operand is the
// audio of one track, in disc order. A FILE line of the sheet finds its file
// as split finds it (ape/album/album_image.h): by its name as written, else
// by its stem with any extension apetool reads. False with the
// reason when the sheet or any file cannot be read, or a track lies outside
// its file.
bool OpenRipDisc(const std::vector<std::string>& operands, int32_t threads, RipDisc* disc, std::string* error);

}  // namespace ape
