%{
// Grammar of a CUE sheet: header lines (one FILE line among them), at least
// one track of at least one line each, blank lines only at the end. Every
// line needs its line end. Actions fill the sheet in the process-wide slot.
#include <cstring>

#include "cue/cue_sheet_builder.h"

// The stacks start with room for 200 entries and double up to 10,000.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%code requires {
#include "cue/cue_token.h"
}

%code {
int cue_yylex();
void cue_yyerror(const char* message);
}

%define api.prefix {cue_yy}
%define api.token.prefix {CUE_TOKEN_}
%define api.value.type {union CueTokenValue}

%token NUMBER 258
%token NEWLINE 259
%token STRING 260
%token PERFORMER 261
%token FILE 262
%token INDEX 263
%token TRACK 264
%token AUDIO 265
%token COLON 266
%token TITLE 267
%token ISRC 268
%token CATALOG 269

%start cue_sheet

%%

cue_sheet       : header_lines tracks
                | header_lines tracks blank_lines
                ;
blank_lines     : NEWLINE
                | NEWLINE blank_lines
                ;
header_lines    : header_line NEWLINE
                | header_line NEWLINE header_lines
                ;
header_line     : disc_performer
                | disc_title
                | file_line
                | catalog_line
                | word_list
                ;
catalog_line    : CATALOG NUMBER
                ;
disc_performer  : PERFORMER STRING          { cue::SetDiscPerformer($2.text); }
                ;
disc_title      : TITLE STRING              { cue::SetDiscTitle($2.text); }
                ;
file_line       : FILE STRING STRING        { cue::SetAudioFile($2.text, $3.text); }
                ;
word_list       : STRING
                | STRING word_list
                ;
tracks          : track tracks
                | track
                ;
track           : track_header NEWLINE track_lines  { cue::CompleteTrack(); }
                ;
track_header    : TRACK NUMBER AUDIO        { cue::StartTrack($2.number); }
                ;
track_lines     : track_line NEWLINE
                | track_line NEWLINE track_lines
                ;
track_line      : track_title
                | track_performer
                | index_line
                | isrc_line
                | word_list
                ;
isrc_line       : ISRC STRING
                ;
track_title     : TITLE STRING              { cue::SetTrackTitle($2.text); }
                ;
track_performer : PERFORMER STRING          { cue::SetTrackPerformer($2.text); }
                ;
index_line      : INDEX NUMBER NUMBER COLON NUMBER COLON NUMBER
                  { cue::SetIndex($2.number, $3.number, $5.number, $7.number); }
                ;

%%

// Bison's own texts for its two failures, reported in this program's words.
void cue_yyerror(const char* message) {
  cue::ReportParseError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow"
                                                                     : "parse error");
}
