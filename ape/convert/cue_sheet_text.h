#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ape/convert/flac_metadata.h"

namespace ape {

// A FLAC cue-sheet block written out as a CUE sheet for one audio file:
// CATALOG, FILE, then per track TRACK, ISRC, FLAGS PRE and its INDEX lines
// at CD frames (75 a second); a lead-in other than two seconds is kept in a
// REM line. Only sheets whose positions fall on CD frames can be written;
// others give nothing.
std::optional<std::string> CueSheetBlockToText(const FlacCueSheet& sheet, int32_t sampleRate,
                                               const std::string& audioName);

// The reverse, for sheets in exactly that form (anything else gives
// nothing); the lead-out is placed at totalSamples, the sheet is a CD
// sheet when it is CD audio (44.1 kHz, every position and the length on a
// 588-sample sector), and *audioName is the name the FILE line gives.
std::optional<FlacCueSheet> CueSheetTextToBlock(const std::string& text, int32_t sampleRate, uint64_t totalSamples,
                                                std::string* audioName);

}  // namespace ape
