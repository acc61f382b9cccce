#pragma once
// Actions of the sheet grammar: they read each line's arguments from the
// scanner's word table into the document being built. Used by the reader
// (cue_document.h) and the generated parser only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "cue/reader/cue_document.h"

namespace cue {

struct StrictReading;

// Starts building `document` (which must outlive the parse). `strict`: the
// strict grammar's reading when the sheet keeps to it, else null. `lines`:
// the text of each line as scanned, for reading a line the strict way
// where ours would refuse it. Both must outlive the parse.
void BeginSheet(CueDocument* document, const StrictReading* strict, const std::vector<std::string_view>* lines);
// A TRACK line: its command word and the number of arguments after it.
void StartTrack(int32_t word, int32_t count);
// Any other line: its command's token code, its word and argument count.
void ReadLine(int32_t kind, int32_t word, int32_t count);
// True once the sheet has been refused: the parse stops.
bool SheetRefused();
// Failures of the parser itself (stack exhaustion, a failed scanner).
void ReportParseError(const char* message);
// After the parse: the checks that need the whole sheet (a TRACK at all,
// INDEX 01 order within each file, each track's file and problems).
void FinishSheet();

}  // namespace cue
