#pragma once
// Everything a sheet says, as read: the disc, its FILE lines, the tracks with
// their INDEX positions, and what the reader found wrong. Texts are kept whole
// and as the sheet holds them (UTF-8 or the ANSI code page, see `utf8`).
//
// Problems come in three weights: a warning (the line is read as well as it
// can be, or ignored); a track problem (the sheet is read, that track cannot
// be played); an error (the sheet is refused).
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "cue/reader/cue_text.h"

namespace cue {

struct CueDiagnostic {
  int32_t line = 0;  // counted from 1
  std::string message;
};

// A position of the sheet: minutes, seconds and CD frames (1/75 s).
struct CuePosition {
  int32_t minutes = 0;
  int32_t seconds = 0;
  int32_t frames = 0;
};

struct CueIndex {
  int32_t number = 0;  // 0 to 99
  CuePosition position;
  int32_t file = -1;   // the FILE line in force at the INDEX line
  int32_t line = 0;
};

struct CueFileEntry {
  std::string name;  // as written
  std::string type;  // the type word, "" when the line has none
  int32_t line = 0;
};

// REM lines: the word after REM and the rest of the line (quotes removed).
using CueRemarks = std::vector<std::pair<std::string, std::string>>;

struct CueTrackEntry {
  int32_t number = 0;
  std::string numberText;  // as written ("01")
  std::string type;  // as written: "AUDIO", "MODE1/2352", ...
  bool audio = false;  // type AUDIO, in any case
  int32_t line = 0;    // of the TRACK line
  std::string title, performer, songwriter, composer, arranger, message, isrc;
  std::vector<std::string> flags;
  bool hasPregap = false, hasPostgap = false;
  CuePosition pregap, postgap;
  CueRemarks remarks;
  std::vector<CueIndex> indexes;  // in the order of the sheet
  int32_t index01 = -1;           // into `indexes`: the INDEX 01 that counts
  // The track's file: the FILE in force at its INDEX 01 line, or without one
  // at its TRACK line; -1 when no FILE line came before.
  int32_t file = -1;
  // Why the track cannot be played, and the line that shows it; "" for a
  // playable track.
  std::string problem;
  int32_t problemLine = 0;
};

struct CueDocument {
  std::string name;  // the sheet's path, for messages
  CueEncoding encoding = CueEncoding::kUtf8;
  bool utf8 = true;  // whether the texts are UTF-8
  // The sheet keeps to the strict grammar (cue_strict_grammar.h), whose
  // reading of each line counts wherever ours would differ.
  bool strict = false;
  // Embedded in an APE file's tag: every track lies in that file, whatever
  // the FILE lines say.
  bool embedded = false;
  std::string title, performer, songwriter, composer, arranger, message, catalog, cdTextFile;
  bool hasTitle = false;  // a disc TITLE line was read
  CueRemarks remarks;
  std::vector<CueFileEntry> files;
  std::vector<CueTrackEntry> tracks;
  int32_t lines = 0;  // lines read
  std::vector<CueDiagnostic> warnings;
  // Set when the sheet is refused; `error` says why.
  bool refused = false;
  CueDiagnostic error;

  // "PATH:LINE: message".
  std::string Where(const CueDiagnostic& d) const { return name + ":" + std::to_string(d.line) + ": " + d.message; }
  // A text of the sheet as UTF-8.
  std::string Utf8(const std::string& text) const { return SheetTextToUtf8(text, utf8); }
};

// Reads a sheet from its bytes. `name` is used in messages only. A refused
// sheet keeps what was read up to the refusal. Safe from any thread: the
// scanner and the parser are process-wide, so one sheet is read at a time.
CueDocument ReadCueDocument(const std::string& bytes, const std::string& name, bool embedded = false);

// The lock ReadCueDocument holds while it reads; recursive, so that a
// caller may hold it across a read and what it does with the result.
std::unique_lock<std::recursive_mutex> LockCueReader();

// Largest sheet read; larger ones are refused before scanning.
constexpr size_t kMaxCueSheetBytes = size_t{1} << 20;

}  // namespace cue
