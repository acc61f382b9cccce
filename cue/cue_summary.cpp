// A sheet's contents for display, with the tracks' ranges and durations.
#include "cue/cue_summary.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "ape/container/ape_info.h"
#include "cue/cue_audio_file.h"
#include "cue/reader/cue_text.h"
#include "cue/cue_track.h"

namespace cue {
// Turns a CUE sheet into plain display data in two phases. The first, under the sheet lock, loads
// the sheet and copies its texts, files and tracks out of the process-wide slot, with one frame
// range per track. The second, after the slot is freed, probes the audio files the tracks use,
// then converts each range to blocks at the file's rate and decides what is playable. A probe
// reports through the file record it is given: path, blocks and rate when it finds audio, the
// reason in `missing` when it does not.
void ProbeCueApeFile(const std::string& sheet, bool embedded, bool sheetIsUtf8, CueFileSummary* file) {
  std::vector<CueAudioCandidate> candidates;
  size_t tooLong = 0;
  std::vector<std::string> notRegular;
  if (embedded) {
    const std::u16string wide = CueSystemNameToWide(sheet);
    candidates.push_back({wide, Utf16ToUtf8(wide)});
  } else {
    candidates = CueAudioCandidates(sheet, file->nameBytes, sheetIsUtf8, &tooLong, {".ape"}, &notRegular);
  }
  size_t chosen = 0;
  std::unique_ptr<ape::ApeInfo> info = OpenCueAudio(candidates, &chosen);
  if (!info) {
    // Path stays empty, blocks -1 and the rate 0, which is how the caller recognises a file that
    // was not found.
    file->missing = CueAudioNotFound(file->name, candidates, tooLong, "APE file", notRegular);
    return;
  }
  file->path = candidates[chosen].shownName;
  file->format = "APE";
  file->lengthMs = info->File().lengthMs;
  file->blocks = info->File().totalBlocks;
  file->sampleRate = info->File().sampleRate;
}

// `summary` must not be null; a null sheet name counts as "". When the load fails, only the
// result, sheet name, error text and warnings are filled in.
CueLoadResult SummarizeCueSheet(const char* sheetFileName, CueSheetSummary* summary, const CueAudioProbe& probe) {
  *summary = CueSheetSummary{};
  const std::string sheetName = sheetFileName ? sheetFileName : "";
  summary->sheet = sheetName;
  // Each track's place in CD frames; blocks once its audio's rate is known.
  std::vector<CueTrackRange> ranges;
  {
    // Held until the slot is freed at the end of this block. `sheet`, `d` and `text` point into
    // the slot, so everything needed later has to be copied before then.
    auto lock = LockCueSheets();
    CueLoadOptions quiet;
    quiet.report = false;
    summary->result = LoadCueSheet(sheetName.c_str(), nullptr, quiet);
    const CueSheet* sheet = CurrentCueSheet();
    if (!sheet || !sheet->document) {
      summary->errorText = sheetName + ": out of memory loading the sheet";
      FreeCueSheet();
      return summary->result;
    }
    const CueDocument& d = *sheet->document;
    auto text = [&](const std::string& t) { return d.Utf8(t); };
    // Copied before the result is checked, so a refused sheet still shows its warnings.
    for (const CueDiagnostic& w : d.warnings) summary->warnings.push_back(d.Where({w.line, text(w.message)}));
    if (summary->result != kCueLoaded) {
      summary->errorText = d.error.line > 0 ? d.Where({d.error.line, text(d.error.message)})
                                            : sheetName + ": " + text(d.error.message);
      FreeCueSheet();
      return summary->result;
    }
    summary->embedded = d.embedded;
    summary->encoding = d.encoding;
    summary->utf8 = d.utf8;
    summary->title = text(d.title);
    summary->performer = text(d.performer);
    summary->songwriter = text(d.songwriter);
    summary->composer = text(d.composer);
    summary->arranger = text(d.arranger);
    summary->message = text(d.message);
    summary->catalog = text(d.catalog);
    summary->cdTextFile = text(d.cdTextFile);
    for (const auto& [name, value] : d.remarks) summary->remarks.emplace_back(text(name), text(value));
    for (const CueFileEntry& f : d.files) {
      CueFileSummary file;
      file.name = text(f.name);
      // Kept undecoded, because the probe looks for the file by the sheet's own bytes and is told
      // separately whether they are UTF-8.
      file.nameBytes = f.name;
      file.type = text(f.type);
      file.line = f.line;
      summary->files.push_back(std::move(file));
    }
    if (d.embedded) {
      // One file: the APE file itself.
      summary->files.assign(1, CueFileSummary{});
      summary->files[0].name = sheetName;
      summary->files[0].type = "APE";
    }
    // Bounded by both counts, since trackCount covers only tracks read completely and indexes a
    // separate list.
    for (uint32_t i = 0; i < sheet->trackCount && i < d.tracks.size(); ++i) {
      const CueTrackEntry& t = d.tracks[i];
      CueTrackRange range;
      FillCueTrackRange(*sheet, static_cast<int32_t>(i + 1), &range);
      range.sheetFileName = sheetName;
      CueTrackSummary track;
      track.position = static_cast<int32_t>(i + 1);
      track.number = t.number;
      track.type = text(t.type);
      track.audio = t.audio;
      track.file = t.file;
      track.line = t.line;
      track.title = text(t.title);
      track.performer = text(t.performer);
      track.songwriter = text(t.songwriter);
      track.composer = text(t.composer);
      track.arranger = text(t.arranger);
      track.message = text(t.message);
      track.isrc = text(t.isrc);
      for (const std::string& flag : t.flags) track.flags.push_back(text(flag));
      track.hasPregap = t.hasPregap;
      track.hasPostgap = t.hasPostgap;
      track.pregap = t.pregap;
      track.postgap = t.postgap;
      track.indexes = t.indexes;
      for (const auto& [name, value] : t.remarks) track.remarks.emplace_back(text(name), text(value));
      if (range.startFrames >= 0) {
        track.lengthFrames = range.trackFrames;
        track.placeLine = range.line;
        track.endLine = range.endLine;
        // An end of -1 means the track runs to the end of its file, so its duration stays -1 until
        // that file's length is known.
        if (range.endFrames != -1) track.durationFrames = range.trackFrames;
      }
      if (!range.problem.empty()) {
        track.problem = text(range.problem);
        // An audio track that cannot be played has no duration to show.
        if (t.audio) track.durationFrames = -1;
      }
      // `ranges` and the summary's tracks grow together, so the same index names the same track in
      // both later on.
      ranges.push_back(std::move(range));
      summary->tracks.push_back(std::move(track));
    }
    FreeCueSheet();
  }

  // The audio files: their lengths place the tracks that run to their end,
  // and show the tracks that do not fit them.
  std::vector<bool> used(summary->files.size(), false);
  // Marks the files some track refers to; the others are neither probed nor warned about. A track
  // without a file has index -1, hence the bounds check.
  for (const CueTrackSummary& track : summary->tracks)
    if (track.file >= 0 && static_cast<size_t>(track.file) < used.size()) used[static_cast<size_t>(track.file)] = true;
  for (size_t f = 0; f < summary->files.size(); ++f)
    if (used[f]) (probe ? probe : ProbeCueApeFile)(sheetName, summary->embedded, summary->utf8, &summary->files[f]);
  // A FILE line whose audio is not found leaves its tracks listed but not
  // playable: said once per file, with its line, as decode and split say it.
  for (size_t f = 0; f < summary->files.size(); ++f) {
    const CueFileSummary& file = summary->files[f];
    if (!used[f] || !file.path.empty() || file.missing.empty()) continue;
    size_t tracks = 0;
    // Adds 1 for each audio track of this file. A file that holds only data tracks gives 0 and no
    // warning.
    for (const CueTrackSummary& track : summary->tracks) tracks += track.file == static_cast<int32_t>(f) && track.audio;
    if (tracks == 0) continue;
    summary->warnings.push_back(sheetName + ":" + std::to_string(file.line) + ": " + file.missing + "; " +
                                (tracks == 1 ? std::string("its track") : "its " + std::to_string(tracks) + " tracks") +
                                " cannot be played");
  }
  for (size_t i = 0; i < summary->tracks.size(); ++i) {
    CueTrackSummary& track = summary->tracks[i];
    const CueTrackRange& range = ranges[i];
    if (range.startFrames < 0) continue;
    const CueFileSummary* file = track.file >= 0 && static_cast<size_t>(track.file) < summary->files.size()
                                     ? &summary->files[static_cast<size_t>(track.file)]
                                     : nullptr;
    const bool found = file && file->blocks >= 0 && file->sampleRate > 0;
    // The blocks of its audio; a sheet whose audio is not found is shown
    // at the CD's rate.
    const int32_t rate = found ? file->sampleRate : kCueCdSampleRate;
    // At 44100 Hz a CD frame (1/75 s) is 588 blocks, so a start at 00:02:00, 150 frames, is block
    // 88200. Set before the problem checks, so that a track that cannot be played still shows its
    // place.
    track.startBlock = range.StartBlock(rate);
    track.finishBlock = range.FinishBlock(rate);
    if (track.finishBlock != -1) track.endBlock = track.finishBlock;
    if (!track.problem.empty()) continue;
    // Comes before the test for a found file, so it also applies at the CD rate when there is no
    // audio.
    if (const std::string beyond = CueTrackBeyondBlocks(range, rate); !beyond.empty()) {
      track.problem = beyond;
      track.durationFrames = -1;
      continue;
    }
    if (!found) continue;
    // Blocks count from 0: in a file of 441000 blocks the last is 440999, and a start at 441000
    // has nothing to play.
    if (track.startBlock >= file->blocks) {
      track.problem = CueTrackPastEnd(range, file->path);
      track.durationFrames = -1;
      continue;
    }
    // The finish is exclusive, so one equal to the file's length fits, and -1 never exceeds it.
    if (track.finishBlock > file->blocks) {
      char number[16];
      std::snprintf(number, sizeof number, "%02d", static_cast<int>(track.number));
      summary->warnings.push_back(sheetName + ":" + std::to_string(track.endLine) + ": TRACK " + number +
                                  " ends after the end of " + file->path + " (it plays to the end of the file)");
    }
    track.playable = true;
    // Replaces the duration taken from the sheet alone, now that the file's length is known.
    track.durationFrames = CueTrackDurationFrames(range, file->blocks, file->sampleRate);
    // With 441000 blocks in the file, a finish of 500000 gives an end of 441000, while finishBlock
    // keeps the sheet's own value.
    track.endBlock = track.finishBlock == -1 ? file->blocks : std::min<int64_t>(track.finishBlock, file->blocks);
  }
  return summary->result;
}

}  // namespace cue
