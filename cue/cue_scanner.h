#pragma once
// The sheet scanner. Its state (buffer, input, token value, line counter) is
// process-wide: one sheet is scanned at a time (see cue_sheet.h).
#include <cstdint>
#include <cstdio>

#include "cue/cue_token.h"
#include "cue_parser.h"  // token codes CUE_TOKEN_*, generated

namespace cue {

// Hands `input` to the scanner, drops whatever it still buffers and starts
// the line count at 0. False after a fatal scanner condition (reported).
bool StartCueScanner(std::FILE* input);
// Where characters that belong to no token are echoed; null means stdout.
void SetCueScannerEcho(std::FILE* output);
// Line ends read in the current sheet.
int32_t CueScannerLine();
// True when the last scan ended in a fatal condition (its message is on
// stderr); the scanner has been reset and the next sheet starts clean.
bool CueScannerFailed();
// The text of the last fatal condition, or "".
const char* CueScannerFailure();

}  // namespace cue

// The next token code: 0 at the end of input, CUE_TOKEN_CUE_YYerror after a fatal
// condition. NUMBER and STRING leave their value in cue_yylval.
int cue_yylex();
extern CueTokenValue cue_yylval;
