#pragma once
// The in-memory CUE sheet and its loader.
//
// There is one current sheet for the whole process, held in a process-wide
// slot; the scanner's and the parser's state are process-wide too. One load
// runs at a time: LoadCueSheet and FreeCueSheet take a process-wide lock, and
// whoever reads the slot afterwards holds LockCueSheets() across the load and
// the reading, so two threads loading sheets at once cannot corrupt either.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "cue/cue_token.h"

namespace cue {

struct CueTrack {
  int32_t number;                  // of its TRACK line
  char title[kCueTextSize];        // "" until a TITLE line
  char performer[kCueTextSize];    // "" until a PERFORMER line
  // The track's end: the INDEX 01 position of the following track; all 0 for
  // the last track (it runs to the end of the audio file).
  int32_t endMinutes;
  int32_t endSeconds;
  int32_t endFrames;               // 1/75 s
};

struct CueSheet {
  char performer[kCueTextSize];    // disc PERFORMER, "" until read
  char title[kCueTextSize];        // disc TITLE; first the sheet's file name
  char fileName[kCueTextSize];     // of the FILE line, "" until read
  char fileType[kCueTextSize];     // type word of the FILE line ("WAVE", "APE")
  uint32_t trackCount;             // tracks read completely
  uint32_t capacity;               // records in `tracks`, 20 at first
  CueTrack* tracks;                // C heap
};

constexpr uint32_t kInitialTrackCapacity = 20;

// What LoadCueSheet reports. Whatever the result, the message has already
// been written to stderr.
enum CueLoadResult : int32_t {
  kCueLoaded = 0,
  kCueOutOfMemory = 1,    // no sheet: the slot is empty
  kCueCannotOpen = 2,     // the slot holds a sheet without tracks or FILE line
  kCueSyntaxError = 3,    // the slot holds what was read up to the error
  kCueScannerFailed = 4,  // likewise
};

struct CueLoadError {
  int32_t line = 0;        // line ends read before the error
  // "parse error", "parser stack overflow" or a scanner text; valid until
  // the next load.
  const char* message = "";
};

// Builds a new sheet from the file (name in the system code page) and puts
// it into the slot, releasing the sheet that was there.
CueLoadResult LoadCueSheet(const char* fileName, CueLoadError* error = nullptr);
// Releases the sheet in the slot, if any.
void FreeCueSheet();
// The sheet in the slot, or null. Valid until the next load or free.
CueSheet* CurrentCueSheet();
// Held across a load and the reading of the slot.
std::unique_lock<std::recursive_mutex> LockCueSheets();

// Decimal value of `text`: each character is a digit, anything else counts
// as 0 ("12a" gives 120); no sign, wraps at 32 bits.
int32_t ParseDecimal(const char* text);

// The allocator the track array grows with (realloc by default); replaceable
// so that a failing growth can be exercised. Null restores realloc.
using TrackReallocator = void* (*)(void* block, size_t bytes);
void SetTrackReallocator(TrackReallocator reallocator);

}  // namespace cue
