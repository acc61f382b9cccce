// Exact Audio Copy's log (English): header lines "Key : value", the table of
// contents, then per track ("Track  N") its "Test CRC" and "Copy CRC" and its
// AccurateRip line, or for a range rip ("Range status and errors",
// "Selected range") the image's CRCs and an "AccurateRip summary" with a
// "Track  N  accurately ripped ..." line per track.
#include <cctype>

#include "ape/ripcheck/log_words.h"
#include "ape/ripcheck/rip_log.h"
#include "ape/ripcheck/toc_line.h"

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
  bool inToc = false;
  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto lineNo = static_cast<int32_t>(i + 1);
    const std::string_view t = Trim(lines[i]);
    if (t.empty()) continue;
    if (StartsWithNoCase(t, "Exact Audio Copy V")) {
      if (sawHeader) {
        log->warnings.push_back(std::to_string(lineNo) + ": a second log begins here; only the first is read");
        break;
      }
      sawHeader = true;
      log->version = std::string(t);
      continue;
    }
    if (StartsWithNoCase(t, "TOC of the extracted CD")) {
      inToc = true;
      continue;
    }
    if (inToc) {
      if (const auto start = TocLineStart(t)) {
        log->tocStarts.push_back(*start);
        continue;
      }
      if (t.find_first_not_of("-") == std::string_view::npos || t.find('|') != std::string_view::npos) continue;
      inToc = false;
    }
    if (StartsWithNoCase(t, "Range status and errors")) {
      log->rangeRip = true;
      continue;
    }
    if (StartsWithNoCase(t, "Selected range")) {
      current = kImage;
      continue;
    }
    if (const auto number = TrackHeading(t)) {
      if (*number > 0) {
        track = LogTrackIndex(log, *number, lineNo);
        current = kTrack;
      }
      continue;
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
          log->warnings.push_back(std::to_string(lineNo) + ": not read: " + std::string(t));
        }
        continue;
      }
    }
    for (const char* label : {"Copy CRC", "Test CRC"}) {
      if (!StartsWithNoCase(t, label)) continue;
      const auto value = FirstHex8(t.substr(8));
      if (!value) {
        log->warnings.push_back(std::to_string(lineNo) + ": not a CRC: " + std::string(t));
      } else if (current == kNone) {
        log->warnings.push_back(std::to_string(lineNo) + ": a CRC outside any track: " + std::string(t));
      } else {
        LogCrc crc{label, *value, false, lineNo};
        (current == kImage ? log->imageCrcs : log->tracks[track].crcs).push_back(crc);
      }
      break;
    }
    if (StartsWithNoCase(t, "Accurately ripped") || StartsWithNoCase(t, "Cannot be verified")) {
      if (current != kTrack || !ParseAccurateRip(t, lineNo, &log->tracks[track]))
        log->warnings.push_back(std::to_string(lineNo) + ": not read: " + std::string(t));
      continue;
    }
    std::string_view key, value;
    if (SplitKeyValue(t, &key, &value)) {
      if (StartsWithNoCase(key, "Null samples used in CRC calculations")) {
        nullSamples = !StartsWithNoCase(value, "No");
      } else if (StartsWithNoCase(key, "Gap handling")) {
        log->gapsText = std::string(value);
        log->gaps = GapsOf(value);
      } else if (StartsWithNoCase(key, "Read offset correction")) {
        if (const auto offset = Decimal(value)) {
          log->hasReadOffset = true;
          log->readOffset = *offset;
        }
      }
    }
  }
  for (LogCrc& c : log->imageCrcs) c.noNull = !nullSamples;
  for (LogTrack& tr : log->tracks)
    for (LogCrc& c : tr.crcs) c.noNull = !nullSamples;
}

}  // namespace ape
