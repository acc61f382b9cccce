#pragma once
// What a sheet holds, gathered for display: the disc, the audio file and
// every track with its block range and duration.
#include <cstdint>
#include <string>
#include <vector>

#include "cue/cue_sheet.h"

namespace cue {

struct CueTrackSummary {
  int32_t number = 0;
  std::string title;
  std::string performer;
  int32_t startBlock = 0;
  int32_t finishBlock = -1;     // exclusive; -1: the end of the audio file
  int64_t lengthFrames = 0;     // |end - start| in CD frames, as in CueTrackRange
  int64_t durationFrames = -1;  // CD frames; -1 when the audio file's length is unknown
};

struct CueSheetSummary {
  CueLoadResult result = kCueLoaded;
  CueLoadError error;       // line and message when the sheet failed to load
  std::string errorText;    // copy of error.message
  std::string title;
  std::string performer;
  std::string fileName;     // as written on the FILE line
  std::string audioFileName;  // joined to the sheet's directory
  std::string fileType;     // the type word
  int32_t fileTypeCode = 0;
  int64_t audioLengthMs = -1;  // -1 when the audio file cannot be opened
  std::vector<CueTrackSummary> tracks;
};

// Loads the sheet and, for the durations of tracks that run to the end, opens
// the audio file for its length. Returns the load result.
CueLoadResult SummarizeCueSheet(const char* sheetFileName, CueSheetSummary* summary);

}  // namespace cue
