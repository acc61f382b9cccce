%{
// Grammar of a CUE sheet: lines of the disc, then the tracks, each opened by
// its TRACK line and followed by lines of its own. A line is a command and
// its arguments; blank lines may stand anywhere. What the arguments must be,
// and where a command may stand, is checked by the actions, which build the
// sheet (cue_sheet_builder.h) and stop the parse at the first refusal.
#include <cstring>

#include "cue/reader/cue_sheet_builder.h"

// The stacks start with room for 200 entries and double up to 10,000; the
// lists are left-recursive, so a sheet needs only a few entries.
#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
%}

%code requires {
#include "cue/reader/cue_token.h"
}

%code {
int cue_yylex();
void cue_yyerror(const char* message);
}

%define api.prefix {cue_yy}
%define api.token.prefix {CUE_TOKEN_}
%define api.value.type {struct CueTokenValue}

%token NEWLINE WORD STRING
%token REM CATALOG CDTEXTFILE FILE FLAGS INDEX ISRC PERFORMER POSTGAP PREGAP
%token SONGWRITER COMPOSER ARRANGER MESSAGE TITLE TRACK UNKNOWN

%start cue_sheet

%%

cue_sheet   : lines
            | lines tracks
            ;
tracks      : track
            | tracks track
            ;
track       : track_line lines
            ;
track_line  : TRACK arguments NEWLINE
              { cue::StartTrack($1.word, $2.count); if (cue::SheetRefused()) YYABORT; }
            ;
lines       : %empty
            | lines line
            ;
line        : NEWLINE
            | command arguments NEWLINE
              { cue::ReadLine($1.kind, $1.word, $2.count); if (cue::SheetRefused()) YYABORT; }
            ;
command     : REM | CATALOG | CDTEXTFILE | FILE | FLAGS | INDEX | ISRC | PERFORMER | POSTGAP
            | PREGAP | SONGWRITER | COMPOSER | ARRANGER | MESSAGE | TITLE | UNKNOWN
            ;
arguments   : %empty                { $$.word = -1; $$.kind = 0; $$.count = 0; }
            | arguments argument    { $$ = $1; ++$$.count; }
            ;
argument    : WORD
            | STRING
            ;

%%

// Bison's own texts for its failures; with every token sequence of the
// scanner grammatical, only exhaustion and a failed scanner get here.
void cue_yyerror(const char* message) {
  cue::ReportParseError(std::strcmp(message, "memory exhausted") == 0 ? "parser stack overflow" : message);
}
