#pragma once
// The tags of one track of an album, from its sheet: Title, Artist (the
// track's performer, else the disc's), Album, Album Artist, Track as
// n/total, Year from REM DATE, Genre from REM GENRE, Comment from REM
// COMMENT, ISRC.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ape/album/album.h"

namespace ape {

// APE item names and UTF-8 values, in that order, empty ones left out.
std::vector<std::pair<std::string, std::string>> TrackTagItems(const Album& album, const AlbumTrack& track);

}  // namespace ape
