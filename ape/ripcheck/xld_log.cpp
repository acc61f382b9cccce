// X Lossless Decoder's log: header lines "Key : value", the table of
// contents, an "All Tracks" block with the image's CRC32 hashes, then per
// track ("Track 01") "CRC32 hash", "CRC32 hash (skip zero)", "CRC32 hash
// (test run)" and "AccurateRip v1 signature" / "AccurateRip v2 signature"
// (older versions: "AccurateRip signature", v1).
#include "ape/ripcheck/log_words.h"
#include "ape/ripcheck/rip_log.h"
#include "ape/ripcheck/toc_line.h"

namespace ape {
namespace {

using namespace logwords;

GapPlacement GapsOf(std::string_view text) {
  if (FindNoCase(text, "prepend") != std::string_view::npos || FindNoCase(text, "next") != std::string_view::npos)
    return GapPlacement::kAppendedToNext;
  if (FindNoCase(text, "skip") != std::string_view::npos || FindNoCase(text, "left out") != std::string_view::npos)
    return GapPlacement::kLeftOut;
  return GapPlacement::kAppendedToPrevious;
}

}  // namespace

void ParseXldLog(const std::vector<std::string>& lines, RipLog* log) {
  log->program = RipProgram::kXld;
  enum { kNone, kImage, kTrack, kOther } current = kNone;
  size_t track = 0;
  bool inToc = false;
  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto lineNo = static_cast<int32_t>(i + 1);
    const std::string_view t = Trim(lines[i]);
    if (t.empty()) continue;
    if (StartsWithNoCase(t, "X Lossless Decoder version")) {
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
    if (t == "All Tracks") {
      current = kImage;
      continue;
    }
    if (StartsWithNoCase(t, "AccurateRip Summary")) {
      current = kOther;
      continue;
    }
    if (const auto number = TrackHeading(t)) {
      if (*number > 0) {
        track = LogTrackIndex(log, *number, lineNo);
        current = kTrack;
      }
      continue;
    }
    std::string_view key, value;
    if (!SplitKeyValue(t, &key, &value)) continue;
    if (StartsWithNoCase(key, "CRC32 hash")) {
      const auto crc = FirstHex8(value);
      if (!crc) {
        log->warnings.push_back(std::to_string(lineNo) + ": not a CRC: " + std::string(t));
      } else if (current == kImage || current == kTrack) {
        const bool noNull = FindNoCase(key, "skip zero") != std::string_view::npos;
        LogCrc c{std::string(key), *crc, noNull, lineNo};
        (current == kImage ? log->imageCrcs : log->tracks[track].crcs).push_back(c);
      } else {
        log->warnings.push_back(std::to_string(lineNo) + ": a CRC outside any track: " + std::string(t));
      }
    } else if (StartsWithNoCase(key, "AccurateRip") && FindNoCase(key, "signature") != std::string_view::npos) {
      const auto sum = FirstHex8(value);
      if (!sum || current != kTrack) {
        log->warnings.push_back(std::to_string(lineNo) + ": not read: " + std::string(t));
        continue;
      }
      LogAccurateRip ar;
      ar.value = *sum;
      ar.line = lineNo;
      ar.version = FindNoCase(key, "v2") != std::string_view::npos ? 2 : 1;
      log->tracks[track].accurateRip.push_back(ar);
    } else if (StartsWithNoCase(key, "Gap status")) {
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

}  // namespace ape
