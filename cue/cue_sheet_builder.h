#pragma once
// Actions of the sheet grammar on the sheet in the slot, and the parser's
// error report. Used by the generated parser only.
#include <cstdint>

namespace cue {

void SetDiscPerformer(const char* text);
void SetDiscTitle(const char* text);
void SetAudioFile(const char* name, const char* type);
// Starts the record at index trackCount.
void StartTrack(int32_t number);
void SetTrackTitle(const char* text);
void SetTrackPerformer(const char* text);
// INDEX 01 of a track is the end of the track before it.
void SetIndex(int32_t index, int32_t minutes, int32_t seconds, int32_t frames);
// Counts the track and grows the array when it is full.
void CompleteTrack();
// Writes "Parse error on line %d: %s\n" to stderr; the parse then fails.
void ReportParseError(const char* message);

}  // namespace cue

namespace cue {

// Called by the loader before each parse.
void ResetSheetBuilder();
// The message of the last ReportParseError since the reset, or null, and the
// line it was reported on.
const char* ParseErrorMessage();
int32_t ParseErrorLine();

}  // namespace cue
