#pragma once
// An album as its CUE sheet describes it: the disc's texts and its tracks,
// for naming and tagging the tracks of the album's image.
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
  std::string isrc;              // "" when the sheet has none (or twelve zeros, rippers' "none")
  // Where the track starts in its file (-1 when it has no place) and its
  // own INDEX 01 (-1 without one), in CD frames: the first track of a file
  // starts at its start, so audio before its INDEX 01 (a hidden track) is
  // part of it.
  int64_t startFrames = -1;
  int64_t index01Frames = -1;
  std::string problem;   // why it cannot be played, "SHEET:LINE: ..."; "" when it can
  // Its file and place as the sheet gives them, from the one reading of
  // the sheet (no image looked for yet), or why they cannot be had.
  cue::CueTrackRange range;
  std::string rangeError;
};

struct Album {
  std::string sheet;  // the sheet's path (or the APE file holding it)
  std::string title, performer;          // the disc's, UTF-8
  std::string date, genre, comment;      // REM DATE, REM GENRE, REM COMMENT
  std::vector<AlbumTrack> tracks;        // in the sheet's order
  std::vector<std::string> warnings;     // "SHEET:LINE: ..." for lines read as well as they could be

  // The total of a track's "n/total": the last audio track's number, so
  // that a data track among them leaves no number above the total.
  int32_t TrackTotal() const;
  // The track at position N of the sheet, or null.
  const AlbumTrack* AtPosition(int32_t position) const;
};

// Reads the sheet: a .cue file, or the Cuesheet item of an APE file's tag.
// False with the reason in *error (a refused sheet names the line).
bool LoadAlbum(const std::string& sheet, Album* album, std::string* error);

}  // namespace ape
