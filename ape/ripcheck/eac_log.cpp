// Exact Audio Copy's log (English): header lines "Key : value", the table of
// contents, then per track ("Track  N") its "Test CRC" and "Copy CRC" and its
// AccurateRip line, or for a range rip ("Range status and errors",
// "Selected range") the image's CRCs and an "AccurateRip summary" with a
// "Track  N  accurately ripped ..." line per track.
#include <cctype>

#include "ape/ripcheck/log_walk.h"
#include "ape/ripcheck/log_words.h"
#include "ape/ripcheck/rip_log.h"

namespace ape {
namespace {

using namespace logwords;

GapPlacement GapsOf(std::string_view text) {
  if (FindNoCase(text, "next track") != std::string_view::npos) return GapPlacement::kAppendedToNext;
  if (FindNoCase(text, "left out") != std::string_view::npos) return GapPlacement::kLeftOut;
  return GapPlacement::kAppendedToPrevious;
}

// The AccurateRip part of a line: "accurately ripped (confidence N)
// [XXXXXXXX]  (AR v2)" or "cannot be verified as accurate (confidence N)
// [XXXXXXXX], AccurateRip returned [YYYYYYYY]  (AR v2)"; no suffix is v1.
bool ParseAccurateRip(std::string_view text, int32_t line, LogTrack* track) {
  const bool accurate = StartsWithNoCase(text, "accurately ripped");
  const bool unverified = StartsWithNoCase(text, "cannot be verified as accurate");
  if (!accurate && !unverified) return false;
  size_t end = 0;
  const auto value = BracketedHex8(text, 0, &end);
  if (!value) return false;
  LogAccurateRip ar;
  ar.value = *value;
  ar.line = line;
  const size_t returned = FindNoCase(text.substr(end), "accuraterip returned");
  if (returned != std::string_view::npos) {
    if (const auto db = BracketedHex8(text, end + returned, &end)) {
      ar.hasDatabase = true;
      ar.database = *db;
    }
  }
  ar.version = FindNoCase(text, "(AR v2)") != std::string_view::npos ? 2 : 1;
  track->accurateRip.push_back(ar);
  return true;
}

}  // namespace

void ParseEacLog(const std::vector<std::string>& lines, RipLog* log) {
  log->program = RipProgram::kEac;
  bool nullSamples = true;
  enum { kNone, kImage, kTrack } current = kNone;
  size_t track = 0;
  WalkLogLines(lines, "Exact Audio Copy V", log, [&](std::string_view t, int32_t lineNo) {
    if (StartsWithNoCase(t, "Range status and errors")) {
      log->rangeRip = true;
      return;
    }
    if (StartsWithNoCase(t, "Selected range")) {
      current = kImage;
      return;
    }
    if (const auto number = TrackHeading(t)) {
      if (*number > 0) {
        track = LogTrackIndex(log, *number, lineNo);
        current = kTrack;
      }
      return;
    }
    // "Track  N  accurately ripped ..." in the summary of a range rip.
    if (t.substr(0, 5) == "Track") {
      std::string_view rest = Trim(t.substr(5));
      size_t digits = 0;
      while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
      const auto number = Decimal(rest.substr(0, digits));
      if (number && *number > 0) {
        const size_t summary = LogTrackIndex(log, *number, lineNo);
        if (!ParseAccurateRip(Trim(rest.substr(digits)), lineNo, &log->tracks[summary]) &&
            FindNoCase(rest, "not present") == std::string_view::npos) {
          AddLogWarning(log, lineNo, "not read", t);
        }
        return;
      }
    }
    for (const char* label : {"Copy CRC", "Test CRC"}) {
      if (!StartsWithNoCase(t, label)) continue;
      const auto value = FirstHex8(t.substr(8));
      if (!value) {
        AddLogWarning(log, lineNo, "not a CRC", t);
      } else if (current == kNone) {
        AddLogWarning(log, lineNo, "a CRC outside any track", t);
      } else {
        LogCrc crc{label, *value, false, lineNo};
        (current == kImage ? log->imageCrcs : log->tracks[track].crcs).push_back(crc);
      }
      break;
    }
    if (StartsWithNoCase(t, "Accurately ripped") || StartsWithNoCase(t, "Cannot be verified")) {
      if (current != kTrack || !ParseAccurateRip(t, lineNo, &log->tracks[track])) AddLogWarning(log, lineNo, "not read", t);
      return;
    }
    std::string_view key, value;
    if (SplitKeyValue(t, &key, &value)) {
      if (StartsWithNoCase(key, "Null samples used in CRC calculations")) {
        nullSamples = !StartsWithNoCase(value, "No");
      } else if (StartsWithNoCase(key, "Gap handling")) {
        log->gapsText = std::string(value);
        log->gaps = GapsOf(value);
      } else {
        TakeReadOffset(key, value, log);
      }
    }
  });
  for (LogCrc& c : log->imageCrcs) c.noNull = !nullSamples;
  for (LogTrack& tr : log->tracks)
    for (LogCrc& c : tr.crcs) c.noNull = !nullSamples;
}

}  // namespace ape
