#pragma once
// An album as a CUE sheet describes it, for splitting: the disc's texts and
// its tracks, and a decoder for each track's blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "cue/cue_track.h"

namespace ape {

struct AlbumTrack {
  int32_t position = 0;  // N of the address "SHEET|N"
  int32_t number = 0;    // of its TRACK line
  bool audio = true;
  std::string title, performer;  // UTF-8, "" when the sheet has none
  std::string problem;   // why it cannot be played, "SHEET:LINE: ..."; "" when it can
};

struct Album {
  std::string sheet;  // the sheet's path (or the APE file holding it)
  std::string title, performer;          // the disc's, UTF-8
  std::string date, genre, comment;      // REM DATE, REM GENRE, REM COMMENT
  std::vector<AlbumTrack> tracks;        // in the sheet's order
  std::vector<std::string> warnings;     // "SHEET:LINE: ..." for lines read as well as they could be
};

// Reads the sheet: a .cue file, or the Cuesheet item of an APE file's tag.
// False with the reason in *error (a refused sheet names the line).
bool LoadAlbum(const std::string& sheet, Album* album, std::string* error);

// The decoder of one track, at the start of its blocks (toStart false:
// not yet positioned, nothing decoded); cue::kCueTrackOk or a failure with
// the reason in *error.
int32_t OpenAlbumTrack(const Album& album, const AlbumTrack& track, cue::CueTrackStream* stream, std::string* error,
                       bool toStart = true);

}  // namespace ape
