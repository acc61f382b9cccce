// X Lossless Decoder's log: header lines "Key : value", the table of
// contents, an "All Tracks" block with the image's CRC32 hashes, then per
// track ("Track 01") "CRC32 hash", "CRC32 hash (skip zero)", "CRC32 hash
// (test run)" and "AccurateRip v1 signature" / "AccurateRip v2 signature"
// (older versions: "AccurateRip signature", v1).
#include "ape/ripcheck/log_walk.h"
#include "ape/ripcheck/log_words.h"
#include "ape/ripcheck/rip_log.h"

namespace ape {
namespace {

using namespace logwords;

// The first match wins, so the order of the tests matters; text with none of these words, an empty
// value included, counts as appended to the previous track.
GapPlacement GapsOf(std::string_view text) {
  if (FindNoCase(text, "prepend") != std::string_view::npos || FindNoCase(text, "next") != std::string_view::npos)
    return GapPlacement::kAppendedToNext;
  if (FindNoCase(text, "skip") != std::string_view::npos || FindNoCase(text, "left out") != std::string_view::npos)
    return GapPlacement::kLeftOut;
  return GapPlacement::kAppendedToPrevious;
}

}  // namespace

// Works as a small state machine: a heading sets which block is current, and the sums below it are
// filed there until the next heading. Lines that do not split into a key and a value are passed
// over silently, while sums that cannot be read or placed leave a warning.
void ParseXldLog(const std::vector<std::string>& lines, RipLog* log) {
  log->program = RipProgram::kXld;
  // The index in track means something only while current is kTrack.
  enum { kNone, kImage, kTrack, kOther } current = kNone;
  size_t track = 0;
  WalkLogLines(lines, "X Lossless Decoder version", log, [&](std::string_view t, int32_t lineNo) {
    if (t == "All Tracks") {
      current = kImage;
      return;
    }
    // Closes the last track, so a CRC or signature line in the summary is warned about instead of
    // being added to it.
    if (StartsWithNoCase(t, "AccurateRip Summary")) {
      current = kOther;
      return;
    }
    if (const auto number = TrackHeading(t)) {
      // A heading with number 0 or less is consumed but leaves the current block as it was.
      if (*number > 0) {
        track = LogTrackIndex(log, *number, lineNo);
        current = kTrack;
      }
      return;
    }
    std::string_view key, value;
    if (!SplitKeyValue(t, &key, &value)) return;
    if (StartsWithNoCase(key, "CRC32 hash")) {
      const auto crc = FirstHex8(value);
      if (!crc) {
        AddLogWarning(log, lineNo, "not a CRC", t);
      } else if (current == kImage || current == kTrack) {
        const bool noNull = FindNoCase(key, "skip zero") != std::string_view::npos;
        // The key is stored with the sum because only "skip zero" has a flag; a test run can be
        // told from the plain hash by its key alone.
        LogCrc c{std::string(key), *crc, noNull, lineNo};
        (current == kImage ? log->imageCrcs : log->tracks[track].crcs).push_back(c);
      } else {
        AddLogWarning(log, lineNo, "a CRC outside any track", t);
      }
    } else if (StartsWithNoCase(key, "AccurateRip") && FindNoCase(key, "signature") != std::string_view::npos) {
      const auto sum = FirstHex8(value);
      if (!sum || current != kTrack) {
        AddLogWarning(log, lineNo, "not read", t);
        return;
      }
      LogAccurateRip ar;
      ar.value = *sum;
      ar.line = lineNo;
      ar.version = FindNoCase(key, "v2") != std::string_view::npos ? 2 : 1;
      log->tracks[track].accurateRip.push_back(ar);
    } else if (StartsWithNoCase(key, "Gap status")) {
      log->gapsText = std::string(value);
      log->gaps = GapsOf(value);
    } else {
      TakeReadOffset(key, value, log);
    }
  });
}

}  // namespace ape
