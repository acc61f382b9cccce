#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ape/convert/flac_metadata.h"
#include "ape/convert/tag_items.h"

namespace ape {

// Vorbis comments, pictures and the cue-sheet block of a FLAC stream as APE
// items, and back. TITLE, ARTIST, ALBUM, ALBUMARTIST, DATE, GENRE, COMMENT
// and COMPOSER become Title, Artist, Album, Album Artist, Year, Genre,
// Comment and Composer; TRACKNUMBER with TRACKTOTAL becomes Track "n/total"
// (DISCNUMBER and DISCTOTAL likewise Disc); every other name is kept as it
// is. Several comments of one name become one item whose values are
// separated by zero bytes. Pictures become the binary "Cover Art (...)"
// items (a file name, a zero byte, the image); a CUESHEET comment, or else
// the cue-sheet block written out as a sheet, becomes Cuesheet. Each
// direction undoes the other. What one side cannot hold is left out and
// said in *notes.

// `sheetAudioName` is the file name a sheet made from a cue-sheet block
// names; `sampleRate` places the block's positions.
TagItems FlacToApeTags(const FlacMetadata& flac, int32_t sampleRate, const std::string& sheetAudioName,
                       std::vector<std::string>* notes);

// `sampleRate` and `totalSamples` place a Cuesheet's positions; a sheet
// that a cue-sheet block holds exactly becomes the block, any other one
// the CUESHEET comment.
FlacMetadata ApeToFlacTags(const TagItems& items, int32_t sampleRate, uint64_t totalSamples,
                           std::vector<std::string>* notes);

// Whether `name` can name an APE item (as the tag writer takes names).
bool IsValidApeItemName(const std::string& name);

}  // namespace ape
