/*
 * Turns a CUE sheet into the Album that splitting works from, and opens single tracks of it.
 * LoadAlbum reads the raw sheet, parses it, and copies the disc's texts, tracks and warnings out
 * as UTF-8. OpenAlbumTrack later goes back to the sheet by path, using the position stored in the
 * track, so the sheet must still be there unchanged.
 */
#include "ape/split/album.h"

#include "cue/cue_document.h"
#include "cue/cue_sheet.h"

namespace ape {
namespace {
// Only `a` is folded to upper case, so `b` must be given in capitals: "Date" matches "DATE", while
// "DATES" fails the length test at the end.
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
  // The album is first touched here, after both failure returns, so a failed load leaves the
  // caller's Album as it was.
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
    // Position counts entries from 1 whatever the TRACK lines say: a sheet that begins with TRACK
    // 05 gives position 1, number 5.
    track.position = static_cast<int32_t>(i + 1);
    track.number = t.number;
    track.audio = t.audio;
    track.title = document.Utf8(t.title);
    track.performer = document.Utf8(t.performer);
    // A track that cannot be played does not fail the load; the reason travels with it and
    // SplitAlbum decides.
    if (!t.problem.empty()) track.problem = document.Where({t.problemLine, document.Utf8(t.problem)});
    album->tracks.push_back(std::move(track));
  }
  album->warnings.clear();
  for (const cue::CueDiagnostic& w : document.warnings) album->warnings.push_back(document.Where({w.line, document.Utf8(w.message)}));
  return true;
}

int32_t OpenAlbumTrack(const Album& album, const AlbumTrack& track, cue::CueTrackStream* stream, std::string* error,
                       bool toStart) {
  return cue::OpenCueTrack(album.sheet.c_str(), track.position, stream, error, toStart);
}

}  // namespace ape
