#pragma once
// The tags of a split track, from its sheet: Title, Artist (the track's
// performer, else the disc's), Album, Album Artist, Track as n/total, Year
// from REM DATE, Genre from REM GENRE, Comment from REM COMMENT.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ape/split/album.h"
#include "ape/split/wav_info.h"

namespace ape {

// APE item names and UTF-8 values, in that order, empty ones left out.
// `audioTracks` is the total of "n/total" (the last audio track's number).
std::vector<std::pair<std::string, std::string>> TrackTagItems(const Album& album, const AlbumTrack& track,
                                                               int32_t audioTracks);

// The same as a WAV file's INFO texts (INAM, IART, IPRD, ITRK, ICRD, IGNR,
// ICMT); INFO has no album artist, and ITRK holds the number alone.
WavInfoTexts TrackInfoTexts(const Album& album, const AlbumTrack& track, int32_t audioTracks);

}  // namespace ape
