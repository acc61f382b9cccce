// The grammar's actions: they fill the sheet in the slot.
#include "cue/cue_sheet_builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "cue/cue_scanner.h"
#include "cue/cue_sheet.h"

namespace cue {
namespace {

TrackReallocator g_reallocator = nullptr;
// Tracks completed after the array could not grow; they are not stored.
uint32_t g_droppedTracks = 0;
const char* g_parseError = nullptr;
int32_t g_parseErrorLine = 0;

// The record of the track being read, or null when the array could not grow
// to hold it.
CueTrack* CurrentTrack() {
  CueSheet* sheet = CurrentCueSheet();
  if (!sheet || sheet->trackCount >= sheet->capacity) return nullptr;
  return &sheet->tracks[sheet->trackCount];
}

}  // namespace

void SetTrackReallocator(TrackReallocator reallocator) { g_reallocator = reallocator; }

void ResetSheetBuilder() {
  g_droppedTracks = 0;
  g_parseError = nullptr;
  g_parseErrorLine = 0;
}

const char* ParseErrorMessage() { return g_parseError; }
int32_t ParseErrorLine() { return g_parseErrorLine; }

void ReportParseError(const char* message) {
  g_parseErrorLine = CueScannerLine();
  g_parseError = message;
  std::fprintf(stderr, "Parse error on line %d: %s\n", static_cast<int>(g_parseErrorLine), message);
}

void SetDiscPerformer(const char* text) {
  if (CueSheet* sheet = CurrentCueSheet()) CopyCueText(sheet->performer, text);
}

void SetDiscTitle(const char* text) {
  if (CueSheet* sheet = CurrentCueSheet()) CopyCueText(sheet->title, text);
}

void SetAudioFile(const char* name, const char* type) {
  if (CueSheet* sheet = CurrentCueSheet()) {
    CopyCueText(sheet->fileName, name);
    CopyCueText(sheet->fileType, type);
  }
}

void StartTrack(int32_t number) {
  if (CueTrack* track = CurrentTrack()) {
    track->number = number;
    track->title[0] = '\0';
    track->performer[0] = '\0';
    track->endMinutes = 0;
    track->endSeconds = 0;
    track->endFrames = 0;
  }
}

void SetTrackTitle(const char* text) {
  if (CueTrack* track = CurrentTrack()) CopyCueText(track->title, text);
}

void SetTrackPerformer(const char* text) {
  if (CueTrack* track = CurrentTrack()) CopyCueText(track->performer, text);
}

void SetIndex(int32_t index, int32_t minutes, int32_t seconds, int32_t frames) {
  CueSheet* sheet = CurrentCueSheet();
  // The first track's INDEX 01 is dropped (it always starts at 0). Once
  // tracks are being dropped, only the first dropped one still ends the last
  // stored track.
  if (index != 1 || !sheet || sheet->trackCount == 0 || g_droppedTracks > 0) return;
  CueTrack& previous = sheet->tracks[sheet->trackCount - 1];
  previous.endMinutes = minutes;
  previous.endSeconds = seconds;
  previous.endFrames = frames;
}

void CompleteTrack() {
  CueSheet* sheet = CurrentCueSheet();
  if (!sheet) return;
  if (sheet->trackCount >= sheet->capacity) {
    ++g_droppedTracks;
    return;
  }
  ++sheet->trackCount;
  if (sheet->trackCount < sheet->capacity) return;
  uint64_t doubled = uint64_t{sheet->capacity} * 2;
  void* grown = nullptr;
  if (doubled <= UINT32_MAX && doubled * sizeof(CueTrack) <= SIZE_MAX) {
    size_t bytes = static_cast<size_t>(doubled) * sizeof(CueTrack);
    grown = g_reallocator ? g_reallocator(sheet->tracks, bytes) : std::realloc(sheet->tracks, bytes);
  }
  if (!grown) {
    std::fprintf(stderr, "Could not allocate memory for more tracks!\n");
    return;
  }
  sheet->tracks = static_cast<CueTrack*>(grown);
  sheet->capacity = static_cast<uint32_t>(doubled);
}

}  // namespace cue
