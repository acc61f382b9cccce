#pragma once
// The host's model of a CUE sheet and its loader.
//
// There is one current sheet for the whole process, held in a process-wide
// slot; the scanner's and the parser's state are process-wide too. One load
// runs at a time: LoadCueSheet and FreeCueSheet take a process-wide lock, and
// whoever reads the slot afterwards holds LockCueSheets() across the load and
// the reading, so two threads loading sheets at once cannot corrupt either.
//
// The model keeps the disc's and the tracks' titles and performers cut to 64
// characters; the whole sheet as read (every FILE line, the INDEX positions,
// the problems found) is its `document`.
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "cue/reader/cue_document.h"
#include "cue/reader/cue_token.h"

namespace cue {

struct CueTrack {
  int32_t number;                  // of its TRACK line
  char title[kCueTextSize];        // "" until a TITLE line
  char performer[kCueTextSize];    // "" until a PERFORMER line
  // The track's end: the INDEX 01 position of the following track when that
  // lies in the same file; all 0 when the track runs to the end of its file.
  int32_t endMinutes;
  int32_t endSeconds;
  int32_t endFrames;               // 1/75 s
};

struct CueSheet {
  char performer[kCueTextSize];    // disc PERFORMER, "" until read
  char title[kCueTextSize];        // disc TITLE; first the sheet's file name
  // The FILE line in force at the first TRACK line, whole ("" without one).
  const char* fileName;
  char fileType[kCueTextSize];     // its type word ("WAVE", "APE")
  uint32_t trackCount;             // tracks read completely
  uint32_t capacity;               // records in `tracks`, 20 at first
  CueTrack* tracks;                // C heap
  const CueDocument* document;     // the sheet as read; owned by the slot
};

constexpr uint32_t kInitialTrackCapacity = 20;

// What LoadCueSheet reports.
enum CueLoadResult : int32_t {
  kCueLoaded = 0,
  kCueOutOfMemory = 1,    // no sheet: the slot is empty
  kCueCannotOpen = 2,     // the slot holds a sheet without tracks or FILE line
  kCueSyntaxError = 3,    // refused: the slot holds what was read up to the refusal
  kCueScannerFailed = 4,  // the sheet could not be read (or is too large); likewise
};

struct CueLoadError {
  int32_t line = 0;  // of the refusal, counted from 1; 0 when there is none
  // Why; valid until the next load.
  const char* message = "";
};

struct CueLoadOptions {
  // Whether the loader writes its messages to stderr itself (the host and the
  // tools read them from the result and the document instead).
  bool report = true;
};

// Builds a new sheet and puts it into the slot, releasing the sheet that was
// there. A name that does not end in ".cue" and is an APE file stands for the
// sheet in its tag's Cuesheet field. Names are in the system's code page.
CueLoadResult LoadCueSheet(const char* fileName, CueLoadError* error = nullptr,
                           const CueLoadOptions& options = CueLoadOptions());
// Releases the sheet in the slot, if any.
void FreeCueSheet();
// The sheet in the slot, or null. Valid until the next load or free.
CueSheet* CurrentCueSheet();
// Held across a load and the reading of the slot.
std::unique_lock<std::recursive_mutex> LockCueSheets();

// The bytes of a sheet file, or of the Cuesheet field of an APE file's tag.
struct CueSheetSource {
  CueLoadResult result = kCueLoaded;
  std::string bytes;
  bool embedded = false;  // from an APE file's tag
  std::string message;    // why it could not be read
  const char* legacyMessage = "";  // the loader's own word for it
};
CueSheetSource ReadCueSheetSource(const char* fileName);

// The allocator the track array grows with (realloc by default); replaceable
// so that a failing growth can be exercised. Null restores realloc.
using TrackReallocator = void* (*)(void* block, size_t bytes);
void SetTrackReallocator(TrackReallocator reallocator);

}  // namespace cue
