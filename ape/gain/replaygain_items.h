#pragma once
// ReplayGain 2.0 as tag items: the gain that brings a measured loudness to
// the -18 LUFS reference, and the four items players read, in the forms
// other taggers write ("-6.54 dB", "0.987654").
#include <optional>
#include <string>

namespace ape {

inline constexpr double kReplayGainReference = -18.0;  // LUFS

inline constexpr const char* kTrackGainItem = "REPLAYGAIN_TRACK_GAIN";
inline constexpr const char* kTrackPeakItem = "REPLAYGAIN_TRACK_PEAK";
inline constexpr const char* kAlbumGainItem = "REPLAYGAIN_ALBUM_GAIN";
inline constexpr const char* kAlbumPeakItem = "REPLAYGAIN_ALBUM_PEAK";
inline constexpr const char* kReplayGainItems[] = {kTrackGainItem, kTrackPeakItem, kAlbumGainItem, kAlbumPeakItem};

inline double ReplayGainOf(double lufs) { return kReplayGainReference - lufs; }

// "-6.54 dB": two decimals, a minus sign for negative values only (never
// "-0.00"), a space, "dB".
std::string FormatGain(double db);
// "0.987654": six decimals.
std::string FormatPeak(double peak);

// The value of a gain item: a number with an optional sign (a decimal
// point or comma), then optionally "dB" in any case, blanks around
// allowed. Nothing else.
std::optional<double> ParseGain(const std::string& text);
// The value of a peak item: a number of zero or more, blanks around allowed.
std::optional<double> ParsePeak(const std::string& text);

// The four values as a tag holds them; unset when the item is missing or
// is no value of its kind.
struct ReplayGainValues {
  std::optional<double> trackGain, trackPeak, albumGain, albumPeak;
  bool Any() const { return trackGain || trackPeak || albumGain || albumPeak; }
};

// Reads the four items from a tag through `find`, which gives an item's
// text by name (compared without regard to case) or nullopt.
template <class Find>
ReplayGainValues ReadReplayGain(Find&& find) {
  ReplayGainValues values;
  auto gain = [&](const char* name) -> std::optional<double> {
    const std::optional<std::string> text = find(name);
    return text ? ParseGain(*text) : std::nullopt;
  };
  auto peak = [&](const char* name) -> std::optional<double> {
    const std::optional<std::string> text = find(name);
    return text ? ParsePeak(*text) : std::nullopt;
  };
  values.trackGain = gain(kTrackGainItem);
  values.trackPeak = peak(kTrackPeakItem);
  values.albumGain = gain(kAlbumGainItem);
  values.albumPeak = peak(kAlbumPeakItem);
  return values;
}

// Whether `name` is one of the four item names, in any case.
bool IsReplayGainItem(const std::string& name);

}  // namespace ape
