#pragma once
// What a sheet holds, gathered for display: the disc, its files (as written
// and the APE file found for each), every track with its block range and
// duration, and the warnings. Texts are UTF-8.
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cue/reader/cue_document.h"
#include "cue/cue_sheet.h"
#include "cue/reader/cue_range.h"

namespace cue {

struct CueFileSummary {
  std::string name;   // as written
  std::string nameBytes;  // the same in the sheet's own encoding
  std::string type;
  int32_t line = 0;
  std::string path;           // the audio file found, "" when none is
  std::string format;         // its format ("APE", "FLAC", ...), "" when none is found
  std::string missing;        // why none is, "" when one is
  int64_t lengthMs = -1;      // -1 when no file is found
  int64_t blocks = -1;
  int32_t sampleRate = 0;
};

struct CueTrackSummary {
  int32_t position = 0;  // in the sheet, from 1: the N of "SHEET|N"
  int32_t number = 0;
  std::string type;
  bool audio = true;
  int32_t file = -1;  // into CueSheetSummary::files
  int32_t line = 0;
  std::string title, performer, songwriter, composer, arranger, message, isrc;
  std::vector<std::string> flags;
  bool hasPregap = false, hasPostgap = false;
  CuePosition pregap, postgap;
  std::vector<CueIndex> indexes;
  CueRemarks remarks;
  int32_t placeLine = 0;     // the line that places its start (its INDEX 01 line, else its TRACK line)
  int32_t endLine = 0;       // the line that ends it (the next track's INDEX 01), 0 at the end of the file
  // Blocks at the rate of the track's audio (at the CD's when it is not
  // found).
  int64_t startBlock = -1;   // -1 when the track has no place
  int64_t finishBlock = -1;  // exclusive; -1: the end of the file
  int64_t endBlock = -1;     // finishBlock (no further than the file's end), or the file's length when known; -1 unknown
  int64_t lengthFrames = 0;     // |end - start| in CD frames, as in CueTrackRange
  int64_t durationFrames = -1;  // CD frames; -1 when the audio file's length is unknown
  std::string problem;  // why it cannot be played ("" when it can), "SHEET:LINE: ..."
  bool playable = false;  // no problem, and its audio file was found
};

struct CueSheetSummary {
  CueLoadResult result = kCueLoaded;
  std::string errorText;  // "SHEET:LINE: why" (or "SHEET: why") when not loaded
  std::string sheet;
  bool embedded = false;
  bool utf8 = true;  // the sheet's texts were UTF-8
  CueEncoding encoding = CueEncoding::kUtf8;
  std::string title, performer, songwriter, composer, arranger, message, catalog, cdTextFile;
  CueRemarks remarks;
  std::vector<CueFileSummary> files;
  std::vector<CueTrackSummary> tracks;
  std::vector<std::string> warnings;  // "SHEET:LINE: what"
};

// Finds the audio file of a FILE line of the sheet `sheet` and fills in
// its path, length and rate (or why there is none, in `missing`).
using CueAudioProbe = std::function<void(const std::string& sheet, bool embedded, bool sheetIsUtf8,
                                         CueFileSummary* file)>;

// The plug-in's way: the APE file the FILE line stands for.
void ProbeCueApeFile(const std::string& sheet, bool embedded, bool sheetIsUtf8, CueFileSummary* file);

// Loads the sheet (a .cue file, or an APE file with an embedded one) and
// looks for the audio file of each FILE line with `probe` (ProbeCueApeFile
// when null). A track that starts at or after the end of its audio file
// cannot be played (its problem names its line); one that ends after it is
// shown as far as the audio goes, with a warning; so is a FILE line whose
// audio is not found. Returns the load result.
CueLoadResult SummarizeCueSheet(const char* sheetFileName, CueSheetSummary* summary,
                                const CueAudioProbe& probe = nullptr);

}  // namespace cue
