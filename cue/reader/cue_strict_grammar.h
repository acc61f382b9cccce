#pragma once
// The strict grammar of CUE sheets the first reader kept, and how it reads
// each line. Its words are keywords in upper case (PERFORMER FILE TRACK
// INDEX AUDIO TITLE CATALOG ISRC), numbers, colons, quoted texts and runs
// of letters and digits; every other character outside quotes (blanks,
// punctuation, bytes of 0x80 and above, a carriage return not before a
// line feed) is dropped, so "TRACK 01. AUDIO;" and "-INDEX 01 00:10:00;"
// are read as "TRACK 01 AUDIO" and "INDEX 01 00:10:00". A sheet keeps to the
// grammar when its disc lines (one or more) come first, then its tracks,
// each a TRACK n AUDIO line followed by lines of its own, with blank lines
// at the end only and every line ended by a line feed.
//
// The sheet reader (cue_sheet_builder.h) reads every sheet its own, wider
// way, but where a line of a sheet that keeps to this grammar would mean
// something else to it, or where it would refuse a line this grammar reads,
// the line is read as this grammar reads it: sheets written to the strict
// rules play as they always did.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cue/reader/cue_document.h"

namespace cue {

struct StrictLine {
  enum Kind {
    kBlank,      // no words at all
    kWords,      // words and quoted texts only: a remark of any kind, ignored
    kPerformer,  // PERFORMER text
    kTitle,      // TITLE text
    kFile,       // FILE name type
    kCatalog,    // CATALOG number
    kTrack,      // TRACK number AUDIO
    kIndex,      // INDEX number mm:ss:ff
    kIsrc,       // ISRC code
    kInvalid,    // anything else: the grammar refuses the line
  };
  Kind kind = kBlank;
  std::string text;      // PERFORMER, TITLE, ISRC, the FILE line's name
  std::string type;      // the FILE line's type word
  int32_t number = 0;    // of TRACK, INDEX, CATALOG (saturated at 2^31 - 1)
  std::string digits;    // that number as written
  CuePosition position;  // of INDEX
  // Whether the line held characters the grammar drops outside quotes
  // (blanks, no-break spaces and carriage returns aside).
  bool dropped = false;
};

// One line, without its line end.
StrictLine ReadStrictLine(std::string_view line);

struct StrictReading {
  bool accepted = false;
  // The sheet's lines as the grammar counts them (split at line feeds), in
  // order; set when accepted.
  std::vector<StrictLine> lines;
};

// Whether the bytes of a sheet, as they are, keep to the grammar.
StrictReading ReadStrictSheet(std::string_view bytes);

// The line as the grammar reads it, in canonical form ("INDEX 01 00:10:00").
std::string StrictLineText(const StrictLine& line);

}  // namespace cue
