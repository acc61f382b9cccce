/*
 * Turns a loudness measurement into tag text: gain and peak items when its state is Measured,
 * otherwise a phrase giving the reason, worded to follow a subject the caller supplies.
 */
#include "ape/gain/gain_items.h"

#include <cstdio>

#include "ape/gain/replaygain_items.h"

namespace ape {
namespace {

// Divides as double, so 14112 blocks at 44100 Hz give "0.32 s"; a rate of 0, as in a default
// Loudness, gives "0.00 s" without dividing.
std::string Seconds(int64_t blocks, int32_t rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", rate > 0 ? static_cast<double>(blocks) / rate : 0.0);
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReplayGainTagItems(const Loudness& track, const Loudness* album) {
  std::vector<std::pair<std::string, std::string>> items;
  if (track.state == Loudness::State::Measured) {
    items.emplace_back(kTrackGainItem, FormatGain(ReplayGainOf(track.lufs)));
    items.emplace_back(kTrackPeakItem, FormatPeak(track.peak));
  }
  // Tested apart from the track: a silent track on a measured album still gets the two album
  // items.
  if (album != nullptr && album->state == Loudness::State::Measured) {
    items.emplace_back(kAlbumGainItem, FormatGain(ReplayGainOf(album->lufs)));
    items.emplace_back(kAlbumPeakItem, FormatPeak(album->peak));
  }
  return items;
}

std::string DescribeUnmeasured(const Loudness& loudness) {
  switch (loudness.state) {
    case Loudness::State::Measured: return "";
    case Loudness::State::TooShort:
      return "too short for a loudness measurement (" + Seconds(loudness.blocks, loudness.sampleRate) +
             " of audio; a gated measurement needs at least 0.40 s)";
    case Loudness::State::Silent:
      return "silent: no 400 ms of it is louder than -70 LUFS, so it has no loudness to level";
  }
  return "";
}

}  // namespace ape
