/*
 * Converts between a FLAC cue sheet block and Cuesheet text in one fixed form. The block counts
 * samples and the text counts frames of 1/75 second, so both directions need the sample rate.
 * CueSheetBlockToText refuses what the text cannot express exactly, and CueSheetTextToBlock
 * accepts just the line forms and order the writer uses, returning nullopt for the rest. The
 * block's last track is the lead-out, which has no line in the text: the writer skips it and the
 * reader adds it.
 */
#include "ape/convert/cue_sheet_text.h"

#include <cstdio>
#include <sstream>
#include <vector>

namespace ape {
namespace {
// At 44100 Hz a frame is 44100 / 75 = 588 samples.
constexpr uint64_t kCdFramesPerSecond = 75;
constexpr uint64_t kDefaultLeadIn = 88200;  // two seconds of CD audio
constexpr const char* kEol = "\r\n";

// 10000 frames are 133 seconds and 25 frames, written 02:13:25. Minutes are not wrapped into hours
// and may take more than two digits.
std::string Time(uint64_t frames) {
  char text[32];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(frames / 75 / 60),
                static_cast<unsigned long long>(frames / 75 % 60), static_cast<unsigned long long>(frames % 75));
  return text;
}

std::string Two(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u", n);
  return text;
}

// Digits alone are accepted, without sign or spaces. The limit of 12 digits keeps n far from
// overflowing 64 bits, also after ParseTime multiplies it.
bool ParseNumber(const std::string& text, uint64_t* out) {
  if (text.empty() || text.size() > 12) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<uint64_t>(c - '0');
  }
  *out = n;
  return true;
}

// "mm:ss:ff" in CD frames.
bool ParseTime(const std::string& text, uint64_t* frames) {
  const size_t a = text.find(':');
  // Without a first colon the search starts at npos and finds nothing, so one test below covers
  // both.
  const size_t b = text.find(':', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  uint64_t m = 0, s = 0, f = 0;
  if (!ParseNumber(text.substr(0, a), &m) || !ParseNumber(text.substr(a + 1, b - a - 1), &s) ||
      !ParseNumber(text.substr(b + 1), &f) || s >= 60 || f >= 75) {
    return false;
  }
  *frames = (m * 60 + s) * 75 + f;
  return true;
}
}  // namespace

std::optional<std::string> CueSheetBlockToText(const FlacCueSheet& sheet, int32_t sampleRate,
                                               const std::string& audioName) {
  // A quote in the name would end the FILE line's quoted string early, as the format has no escape
  // for it.
  if (sampleRate <= 0 || sheet.tracks.empty() || audioName.find('"') != std::string::npos) {
    return std::nullopt;
  }
  const auto rate = static_cast<uint64_t>(sampleRate);
  auto frames = [rate](uint64_t samples, uint64_t* out) {
    // A position between two frames is refused rather than rounded. At 44100 Hz sample 88200 is
    // frame 150, but sample 1000 leaves a remainder.
    if (samples * kCdFramesPerSecond % rate != 0) return false;
    *out = samples * kCdFramesPerSecond / rate;
    return true;
  };
  std::ostringstream out;
  if (!sheet.catalog.empty()) out << "CATALOG " << sheet.catalog << kEol;
  // Written when it differs from the value the reader assumes without this line.
  if (sheet.leadIn != kDefaultLeadIn) out << "REM LEAD-IN " << sheet.leadIn << kEol;
  out << "FILE \"" << audioName << "\" WAVE" << kEol;
  // Stops before the last track, the lead-out.
  for (size_t i = 0; i + 1 < sheet.tracks.size(); ++i) {
    const FlacCueTrack& track = sheet.tracks[i];
    if (track.number < 1 || track.number > 99 || track.indices.empty()) return std::nullopt;
    out << "  TRACK " << Two(track.number) << (track.audio ? " AUDIO" : " MODE1/2352") << kEol;
    if (!track.isrc.empty()) out << "    ISRC " << track.isrc << kEol;
    if (track.preEmphasis) out << "    FLAGS PRE" << kEol;
    for (const FlacCueIndex& index : track.indices) {
      uint64_t at = 0;
      // Index offsets count from the start of their track, while the text gives times from the
      // start of the file.
      if (index.number > 99 || !frames(track.offset + index.offset, &at)) return std::nullopt;
      out << "    INDEX " << Two(index.number) << ' ' << Time(at) << kEol;
    }
  }
  return out.str();
}

std::optional<FlacCueSheet> CueSheetTextToBlock(const std::string& text, int32_t sampleRate, uint64_t totalSamples,
                                                std::string* audioName) {
  if (sampleRate <= 0) return std::nullopt;
  FlacCueSheet sheet;
  sheet.leadIn = kDefaultLeadIn;
  bool haveFile = false;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find(kEol, at);
    if (end == std::string::npos) return std::nullopt;  // every line ends in CR LF
    const std::string line = text.substr(at, end - at);
    at = end + 2;
    // rfind with position 0 tests the start of the line alone.
    auto starts = [&line](const char* prefix) { return line.rfind(prefix, 0) == 0; };
    uint64_t n = 0;
    // Accepted once and before FILE; a second CATALOG line falls through to the final refusal.
    if (!haveFile && sheet.catalog.empty() && starts("CATALOG ")) {
      sheet.catalog = line.substr(8);
      if (sheet.catalog.empty() || sheet.catalog.size() > 128) return std::nullopt;
    } else if (!haveFile && starts("REM LEAD-IN ")) {
      if (!ParseNumber(line.substr(12), &sheet.leadIn)) return std::nullopt;
    } else if (!haveFile && starts("FILE \"") && line.size() > 12 && line.compare(line.size() - 6, 6, "\" WAVE") == 0) {
      *audioName = line.substr(6, line.size() - 12);
      if (audioName->find('"') != std::string::npos) return std::nullopt;
      haveFile = true;
    } else if (haveFile && starts("  TRACK ") && line.size() >= 10 && ParseNumber(line.substr(8, 2), &n) && n >= 1) {
      const std::string type = line.substr(10);
      if (type != " AUDIO" && type != " MODE1/2352") return std::nullopt;
      FlacCueTrack track;
      track.number = static_cast<uint32_t>(n);
      track.audio = type == " AUDIO";
      sheet.tracks.push_back(track);
    } else if (!sheet.tracks.empty() && sheet.tracks.back().indices.empty() && starts("    ISRC ")) {
      // ISRC and FLAGS must come before the track's first INDEX, as the writer puts them.
      sheet.tracks.back().isrc = line.substr(9);
      if (sheet.tracks.back().isrc.size() != 12) return std::nullopt;
    } else if (!sheet.tracks.empty() && sheet.tracks.back().indices.empty() && line == "    FLAGS PRE") {
      sheet.tracks.back().preEmphasis = true;
    } else if (!sheet.tracks.empty() && starts("    INDEX ") && line.size() > 13 &&
               ParseNumber(line.substr(10, 2), &n) && line[12] == ' ') {
      uint64_t frames = 0;
      if (!ParseTime(line.substr(13), &frames)) return std::nullopt;
      // Rounds down where the rate is no multiple of 75: one frame is 588 samples at 44100 Hz but
      // 426 at 32000 Hz.
      const uint64_t sample = frames * static_cast<uint64_t>(sampleRate) / kCdFramesPerSecond;
      FlacCueTrack& track = sheet.tracks.back();
      // The first index fixes the track's start and so gets offset 0. At 44100 Hz, indices at
      // 00:02:00 and 00:04:00 give track offset 88200 and index offsets 0 and 88200.
      if (track.indices.empty()) track.offset = sample;
      // Keeps the unsigned subtraction below from wrapping when an index lies before the first
      // one.
      if (sample < track.offset) return std::nullopt;
      track.indices.push_back({sample - track.offset, static_cast<uint32_t>(n)});
    } else {
      return std::nullopt;
    }
  }
  if (!haveFile || sheet.tracks.empty()) return std::nullopt;
  for (const FlacCueTrack& track : sheet.tracks) {
    // Checked once the text is read, since a track gains its indices and offset from later lines.
    if (track.indices.empty() || track.offset > totalSamples) return std::nullopt;
  }
  // CD audio: 44.1 kHz, every position and the end on a CD sector (588
  // samples).
  constexpr uint64_t kSector = 588;
  sheet.isCd = sampleRate == 44100 && totalSamples % kSector == 0;
  for (const FlacCueTrack& track : sheet.tracks) {
    // One position off a sector boundary is enough to clear the flag.
    if (track.offset % kSector != 0) sheet.isCd = false;
    for (const FlacCueIndex& index : track.indices) {
      if (index.offset % kSector != 0) sheet.isCd = false;
    }
  }
  // Added after the checks above, which would refuse a track without indices. Its offset is the
  // end of the audio.
  FlacCueTrack leadOut;
  leadOut.number = sampleRate == 44100 ? 170 : 255;
  leadOut.offset = totalSamples;
  sheet.tracks.push_back(leadOut);
  return sheet;
}

}  // namespace ape
