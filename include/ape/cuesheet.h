/* CUE sheets over one stream of audio: the sheet in an APE file's tag, or
   any sheet whose audio the caller has open. Each track's place is given in
   blocks of that audio (75 CD frames a second of its sample rate), as
   apetool plays and splits the same sheet: the first track plays from block
   0 (audio before its INDEX 01 is its own), every other track from its
   INDEX 01, each up to the next track's INDEX 01 or the end of the audio.
   FILE lines are not followed: every track lies in the one stream. */
#ifndef APE_CUESHEET_H
#define APE_CUESHEET_H

#include <stddef.h>
#include <stdint.h>

#include "ape/decoder.h"
#include "ape/error.h"
#include "ape/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ape_cuesheet ape_cuesheet;

/* Track types. */
enum {
  APE_CUE_AUDIO = 0,
  APE_CUE_DATA = 1 /* any TRACK type but AUDIO (MODE1/2352, ...) */
};

/* The disc's texts, UTF-8; "" when the sheet has none. */
typedef struct ape_cue_disc {
  const char *title;
  const char *performer;
  const char *catalog;
} ape_cue_disc;

typedef struct ape_cue_track {
  unsigned position;      /* in the sheet, from 1: the N of "album.ape|N" */
  unsigned number;        /* of its TRACK line */
  int type;               /* APE_CUE_AUDIO or APE_CUE_DATA */
  int playable;           /* 1: start_block .. end_block is its audio */
  uint64_t start_block;   /* the first block it plays; 0 when it cannot be played */
  uint64_t end_block;     /* the block after its last (never past the audio); 0 when it cannot be played */
  int64_t index01_block;  /* its INDEX 01; -1 without one */
  unsigned line;          /* of its TRACK line, counted from 1 */
  /* UTF-8; "" when the sheet has none (an ISRC of twelve zeros is none). */
  const char *title;
  const char *performer;
  const char *songwriter;
  const char *composer;
  const char *isrc;
  /* Why it cannot be played, "line N: ..." naming the line to blame (a
     data track, no INDEX 01, positions that do not rise, a start at or
     after the end of the audio); "" when it can. */
  const char *problem;
} ape_cue_track;

/* Reads the sheet in `text` (`size` bytes: UTF-8 with or without a
   byte-order mark, UTF-16 with one, or the ANSI code page; at most 1 MiB)
   for audio of `sample_rate` blocks a second and `total_blocks` blocks.
   NULL on failure with *error (may be NULL) set: APE_ERROR_BAD_CUESHEET for
   a sheet that is refused (ape_last_error_detail() says "line N: why"),
   APE_ERROR_INVALID_ARGUMENT for a rate of 0 or above INT32_MAX. A sheet
   that is read may still hold tracks that cannot be played: each says
   why. */
APE_API ape_cuesheet *ape_cuesheet_parse(const char *text, size_t size, uint32_t sample_rate, uint64_t total_blocks,
                                         int *error);

/* The sheet of the `Cuesheet` item (the name in any case) of the tags the
   decoder read, for its stream. NULL with APE_ERROR_OUT_OF_RANGE when
   there is no such item (or the decoder read no tags), else as
   ape_cuesheet_parse. */
APE_API ape_cuesheet *ape_decoder_cuesheet(const ape_decoder *decoder, int *error);

APE_API void ape_cuesheet_free(ape_cuesheet *sheet);

APE_API int ape_cuesheet_get_disc(const ape_cuesheet *sheet, ape_cue_disc *disc);

/* Tracks in the sheet, audio or not. */
APE_API size_t ape_cuesheet_track_count(const ape_cuesheet *sheet);

/* Track `index` (0 .. count-1, in the sheet's order); pointers stay valid
   while the sheet lives. */
APE_API int ape_cuesheet_get_track(const ape_cuesheet *sheet, size_t index, ape_cue_track *track);

/* What the reader found wrong without refusing the sheet (a line it
   ignored or read as well as it could, a track ending after the audio
   does), each "line N: ...": the count, and warning `index` (NULL past the
   last; valid while the sheet lives). */
APE_API size_t ape_cuesheet_warning_count(const ape_cuesheet *sheet);
APE_API const char *ape_cuesheet_warning(const ape_cuesheet *sheet, size_t index);

#ifdef __cplusplus
}
#endif

#endif
