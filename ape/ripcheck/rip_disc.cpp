/*
 * Turns the operands into an opened, laid-out disc. A lone operand is first tried as a CUE sheet,
 * on disk or embedded: OpenSheet opens the files its audio tracks start in and builds the layout
 * from the INDEX 01 positions. Otherwise the operands are opened as one track apiece. Both ways
 * fill disc->files in the order of the file list given to the layout, and both end in
 * NoteShortTracks, which needs the finished layout. On failure the disc may be left partly filled.
 */
#include "ape/ripcheck/rip_disc.h"

#include "ape/album/album_image.h"
#include "ape/ripcheck/rip_figures.h"
#include "cue/reader/cue_document.h"
#include "cue/cue_sheet.h"
#include "cue/reader/cue_text.h"
#include "cue/cue_track.h"

namespace ape {
namespace {

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWithCue(const std::string& name) { return name.size() >= 4 && Lower(name.substr(name.size() - 4)) == ".cue"; }

std::string TrackName(const cue::CueTrackEntry& t) { return "track " + t.numberText; }

// Goes over the tracks twice: first to open the files that audio tracks start in, then to place
// the tracks, data ones included. One pass would not do: with track 1 data and track 2 audio in
// the same file, track 1 would be met before its file is known to belong to the rip.
bool OpenSheet(const std::string& name, const cue::CueSheetSource& source, int32_t threads, RipDisc* disc,
               std::string* error) {
  const cue::CueDocument doc = cue::ReadCueDocument(source.bytes, name, source.embedded);
  if (doc.refused) {
    *error = doc.Where(doc.error);
    return false;
  }
  disc->sheet = name;
  for (const cue::CueDiagnostic& w : doc.warnings) disc->notes.push_back(doc.Where(w));

  // The sheet's files that hold an audio track's INDEX 01, in sheet order.
  std::vector<int32_t> fileOfEntry(doc.files.size(), -1);
  std::vector<DiscFile> files;
  for (const cue::CueTrackEntry& t : doc.tracks) {
    if (!t.audio) continue;
    if (t.index01 < 0) {
      *error = doc.Where({t.line, TrackName(t) + " has no INDEX 01"});
      return false;
    }
    const int32_t f = doc.embedded ? 0 : t.file;
    if (!doc.embedded && (f < 0 || static_cast<size_t>(f) >= doc.files.size())) {
      *error = doc.Where({t.line, TrackName(t) + " has no FILE line before it"});
      return false;
    }
    // An embedded sheet's audio is the file that holds it, taken as entry 0 whatever the FILE
    // lines say, so a sheet without one still needs a slot.
    if (doc.embedded && fileOfEntry.empty()) fileOfEntry.push_back(-1);
    // An image with 12 audio tracks is opened at the first of them; the other 11 stop here.
    if (fileOfEntry[static_cast<size_t>(f)] >= 0) continue;
    // The file the FILE line stands for, found as split finds it.
    std::string path = name;
    if (!doc.embedded) {
      const cue::CueFileEntry& entry = doc.files[static_cast<size_t>(f)];
      std::string why;
      const std::unique_ptr<AlbumImage> image = OpenAlbumImage(name, entry.name, doc.utf8, false, &why);
      if (image == nullptr) {
        *error = doc.Where({entry.line, why});
        return false;
      }
      path = image->path;
    }
    std::unique_ptr<RipAudioFile> audio = RipAudioFile::Open(path, threads, error);
    if (audio == nullptr) return false;
    fileOfEntry[static_cast<size_t>(f)] = static_cast<int32_t>(files.size());
    files.push_back({path, 0, audio->Frames()});
    disc->files.push_back(std::move(audio));
  }
  // Files in sheet order, as the disc plays them.
  std::vector<TrackStart> starts;
  for (size_t i = 0; i < doc.tracks.size(); ++i) {
    const cue::CueTrackEntry& t = doc.tracks[i];
    const int32_t f = doc.embedded ? 0 : t.file;
    // A data track in a file that was not opened stays out of the layout; one in an opened file
    // goes in, so that the audio track before it ends there.
    const bool inRip = t.index01 >= 0 && f >= 0 && static_cast<size_t>(f) < fileOfEntry.size() &&
                       fileOfEntry[static_cast<size_t>(f)] >= 0;
    if (!t.audio) {
      disc->notes.push_back(TrackName(t) + " (" + t.type + ") is not audio: it has no figures" +
                            (inRip ? " and ends the track before it" : ""));
    }
    if (!inRip) continue;
    const cue::CuePosition& p = t.indexes[static_cast<size_t>(t.index01)].position;
    TrackStart s;
    s.position = static_cast<int32_t>(i + 1);
    s.number = t.number;
    s.file = fileOfEntry[static_cast<size_t>(f)];
    // CUE positions count 75 sectors a second: 00:02:10 is 160 sectors, 160 x 588 = 94080 sample
    // frames from the file's start.
    s.frame = cue::CuePositionFrames(p.minutes, p.seconds, p.frames) * kSectorFrames;
    s.audio = t.audio;
    starts.push_back(s);
  }
  if (starts.empty()) {
    *error = name + ": the sheet has no audio track";
    return false;
  }
  const std::string why = BuildDiscLayout(files, starts, &disc->layout);
  if (!why.empty()) {
    *error = name + ": " + why;
    return false;
  }
  return true;
}

void NoteShortTracks(RipDisc* disc) {
  const DiscLayout& layout = disc->layout;
  if (layout.LeadFrames() > 0) {
    disc->notes.push_back(std::to_string(layout.LeadFrames()) +
                          " frames before track " + std::to_string(layout.tracks.front().number) +
                          " (a hidden track) belong to no track: only the whole image's CRCs count them");
  }
  for (size_t i = 0; i < layout.tracks.size(); ++i) {
    const DiscTrack& t = layout.tracks[i];
    // The skips at the disc's ends can use up a track: a lone track loses 2939 + 2940 frames, so
    // at 5879 frames or fewer its window is empty.
    if (ArWindowOf(layout, i).Frames() == 0) {
      disc->notes.push_back("track " + std::to_string(t.number) + " is too short for AccurateRip sums (" +
                            std::to_string(t.Frames()) + " frames): they count nothing");
    }
    // 450 x 588 + 588 = 265188 frames, the same bound by which Process and Finish decide on the
    // value.
    if (t.Frames() < kFrame450Start + kSectorFrames) {
      disc->notes.push_back("track " + std::to_string(t.number) + " is too short for the frame-450 value (" +
                            std::to_string(t.Frames()) + " frames; it needs " +
                            std::to_string(kFrame450Start + kSectorFrames) + ")");
    }
  }
}

}  // namespace

bool OpenRipDisc(const std::vector<std::string>& operands, int32_t threads, RipDisc* disc, std::string* error) {
  *disc = RipDisc();
  if (operands.size() == 1) {
    const std::string& name = operands.front();
    const cue::CueSheetSource source = cue::ReadCueSheetSource(name.c_str());
    // The source is read before it is known to be a sheet. For a plain audio file its result is
    // ignored and the operand goes on as a track; for a .cue name a failure is an error.
    if (EndsWithCue(name) || source.embedded) {
      if (source.result != cue::kCueLoaded) {
        *error = name + ": " + source.message;
        return false;
      }
      if (!OpenSheet(name, source, threads, disc, error)) return false;
      NoteShortTracks(disc);
      return true;
    }
  }
  std::vector<DiscFile> files;
  for (const std::string& name : operands) {
    std::unique_ptr<RipAudioFile> audio = RipAudioFile::Open(name, threads, error);
    if (audio == nullptr) return false;
    if (audio->Frames() == 0) {
      *error = name + ": holds no audio";
      return false;
    }
    files.push_back({name, 0, audio->Frames()});
    disc->files.push_back(std::move(audio));
  }
  const std::string why = LayoutOfTrackFiles(files, &disc->layout);
  if (!why.empty()) {
    *error = why;
    return false;
  }
  NoteShortTracks(disc);
  return true;
}

}  // namespace ape
