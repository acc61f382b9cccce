#include "ape/split/album.h"

#include "ape/container/text_convert.h"
#include "cue/cue_sheet.h"

namespace ape {

bool LoadAlbum(const std::string& sheet, Album* album, std::string* error) {
  auto lock = cue::LockCueSheets();
  cue::CueLoadError loadError;
  const cue::CueLoadResult loaded = cue::LoadCueSheet(sheet.c_str(), &loadError);
  const cue::CueSheet* read = cue::CurrentCueSheet();
  if (loaded != cue::kCueLoaded || read == nullptr) {
    *error = loaded == cue::kCueSyntaxError || loaded == cue::kCueScannerFailed
                 ? sheet + ":" + std::to_string(loadError.line + 1) + ": " + loadError.message
                 : sheet + ": cannot read the sheet";
    cue::FreeCueSheet();
    return false;
  }
  auto text = [](const char* ansi) { return std::string(AnsiToUtf8(ansi).get()); };
  album->sheet = sheet;
  album->title = read->title;
  album->performer = text(read->performer);
  album->title = text(read->title);
  album->tracks.clear();
  for (uint32_t i = 0; i < read->trackCount; ++i) {
    const cue::CueTrack& t = read->tracks[i];
    album->tracks.push_back({static_cast<int32_t>(i + 1), t.number, true, text(t.title), text(t.performer)});
  }
  cue::FreeCueSheet();
  return true;
}

int32_t OpenAlbumTrack(const Album& album, const AlbumTrack& track, cue::CueTrackStream* stream, std::string* error) {
  return cue::OpenCueTrack(album.sheet.c_str(), track.position, stream, error);
}

}  // namespace ape
