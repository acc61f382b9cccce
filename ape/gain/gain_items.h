#pragma once
// The ReplayGain items of a measured track, for a tag being written.
#include <string>
#include <utility>
#include <vector>

#include "ape/gain/loudness_meter.h"

namespace ape {

// REPLAYGAIN_TRACK_GAIN and _PEAK from `track`, then REPLAYGAIN_ALBUM_GAIN
// and _PEAK from `album` (nullptr: none), as item names and values; a
// measurement that gives no loudness gives no items.
std::vector<std::pair<std::string, std::string>> ReplayGainTagItems(const Loudness& track, const Loudness* album);

// Why a measurement gives no gain, for messages ("too short for a loudness
// measurement (0.32 s of audio; ...)"): "" when it was measured.
std::string DescribeUnmeasured(const Loudness& loudness);

}  // namespace ape
