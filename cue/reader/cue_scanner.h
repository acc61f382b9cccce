#pragma once
// The sheet scanner. Its state (buffer, word table, line counter, warnings)
// is process-wide: one sheet is scanned at a time (see cue_sheet.h).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "cue/reader/cue_document.h"
#include "cue/reader/cue_token.h"
#include "cue_parser.h"  // token codes CUE_TOKEN_*, generated

namespace cue {

// Warnings the scanner keeps for one sheet; later ones are only counted.
constexpr size_t kMaxScannerWarnings = 200;

// Starts scanning a copy of `bytes`: the word table, the warnings and the
// line count (at 1) start afresh. False after a fatal condition.
// loneCrEndsLine false: only LF and CR LF end lines (a sheet that keeps to
// the strict grammar).
bool StartCueScanner(const char* bytes, size_t length, bool loneCrEndsLine = true);
// Releases the scanner's buffer.
void StopCueScanner();
// The word a token carries (see CueTokenValue); an empty word for -1.
const CueWord& CueScannerWord(int32_t index);
int32_t CueScannerWordCount();
// The line being scanned, counted from 1.
int32_t CueScannerLine();
// Unusable characters and unclosed quotes, in the order met.
const std::vector<CueDiagnostic>& CueScannerWarnings();
size_t CueScannerDroppedWarnings();
// True when the last scan ended in a fatal condition; the scanner has been
// reset and the next sheet starts clean.
bool CueScannerFailed();
// The text of the last fatal condition, or "".
const char* CueScannerFailure();

}  // namespace cue

// The next token code: 0 at the end of input, CUE_TOKEN_CUE_YYerror after a
// fatal condition. Word tokens leave their word's index in cue_yylval.
int cue_yylex();
extern CueTokenValue cue_yylval;
