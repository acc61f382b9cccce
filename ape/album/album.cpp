/*
 * Reads a CUE sheet once and turns it into an Album whose texts are UTF-8. LoadAlbum gets the
 * sheet's bytes, parses them into a CueDocument, then copies the disc's texts, the REM values, the
 * tracks and the warnings across. An unreadable source or a refused document ends the load before
 * *album is touched. A track with a problem does not: it stays in the list with its reason, so
 * positions keep matching the sheet.
 */
#include "ape/album/album.h"

#include <algorithm>

#include "cue/reader/cue_document.h"
#include "cue/cue_sheet.h"
#include "cue/cue_track.h"

namespace ape {
namespace {
// Only `a` is folded to upper case, so `b` must already be upper case. Both must end together:
// "date" matches "DATE", while "DAT" stops at i = 3 with 'E' left over and does not.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    const char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    if (x != b[i]) return false;
  }
  return i == a.size() && b[i] == '\0';
}

// The first REM line of that word (in any case), as UTF-8.
std::string Remark(const cue::CueDocument& document, const char* word) {
  for (const auto& [key, value] : document.remarks) {
    if (SameWord(key, word)) return document.Utf8(value);
  }
  return "";
}
}  // namespace

int32_t Album::TrackTotal() const {
  int32_t total = 0;
  for (const AlbumTrack& track : tracks) {
    // This takes the highest number, not a count: audio tracks numbered 5 to 8 give 8. An album
    // without audio tracks gives 0.
    if (track.audio) total = std::max(total, track.number);
  }
  return total;
}

// The pointer is into `tracks`, so it is good only until that vector changes. Position 1 is
// tracks[0]; position 0 gives null.
const AlbumTrack* Album::AtPosition(int32_t position) const {
  return position >= 1 && static_cast<size_t>(position) <= tracks.size() ? &tracks[static_cast<size_t>(position - 1)]
                                                                           : nullptr;
}

bool LoadAlbum(const std::string& sheet, Album* album, std::string* error) {
  const cue::CueSheetSource source = cue::ReadCueSheetSource(sheet.c_str());
  if (source.result != cue::kCueLoaded) {
    *error = sheet + ": " + (source.message.empty() ? "cannot read the sheet" : source.message);
    return false;
  }
  const cue::CueDocument document = cue::ReadCueDocument(source.bytes, sheet, source.embedded);
  if (document.refused) {
    const cue::CueDiagnostic& d = document.error;
    *error = d.line > 0 ? document.Where({d.line, document.Utf8(d.message)}) : sheet + ": " + d.message;
    return false;
  }
  album->sheet = sheet;
  album->title = document.hasTitle ? document.Utf8(document.title) : "";
  album->performer = document.Utf8(document.performer);
  album->date = Remark(document, "DATE");
  album->genre = Remark(document, "GENRE");
  album->comment = Remark(document, "COMMENT");
  album->tracks.clear();
  for (size_t i = 0; i < document.tracks.size(); ++i) {
    const cue::CueTrackEntry& t = document.tracks[i];
    AlbumTrack track;
    track.position = static_cast<int32_t>(i + 1);
    track.number = t.number;
    track.audio = t.audio;
    track.title = document.Utf8(t.title);
    track.performer = document.Utf8(t.performer);
    if (t.isrc != "000000000000") track.isrc = document.Utf8(t.isrc);
    // index01 is a place in t.indexes, negative when there is none; index01Frames then keeps its
    // -1.
    if (t.index01 >= 0) {
      const cue::CuePosition& p = t.indexes[static_cast<size_t>(t.index01)].position;
      track.index01Frames = cue::CuePositionFrames(p.minutes, p.seconds, p.frames);
    }
    cue::ResolveCueTrackIn(document, static_cast<uint32_t>(document.tracks.size()), sheet, track.position,
                           &track.range, &track.rangeError, true);
    // A start below zero becomes 0, which leaves -1 to mean that the track has no place.
    if (track.range.problem.empty()) track.startFrames = std::max<int64_t>(track.range.startFrames, 0);
    if (!t.problem.empty()) track.problem = document.Where({t.problemLine, document.Utf8(t.problem)});
    album->tracks.push_back(std::move(track));
  }
  album->warnings.clear();
  for (const cue::CueDiagnostic& w : document.warnings) album->warnings.push_back(document.Where({w.line, document.Utf8(w.message)}));
  return true;
}

}  // namespace ape
