/*
 * Compares the CRCs and AccurateRip values a log states with those computed from the rip.
 * CheckAgainstLog() looks at the table of contents first, then the image's CRCs, then each logged
 * track. Every value compared becomes an item, matched or not. A logged track without a
 * counterpart goes to missing, and table differences go to notes, which AllMatch() does not
 * consult.
 */
#include "ape/ripcheck/log_check.h"

namespace ape {
namespace {

// Looks for the TRACK number rather than a place in the vector, because the layout holds audio
// tracks only. If a number occurs twice, the first track wins.
int32_t TrackIndex(const DiscLayout& layout, int32_t number) {
  for (size_t i = 0; i < layout.tracks.size(); ++i)
    if (layout.tracks[i].number == number) return static_cast<int32_t>(i);
  return -1;
}

// One file per track, each track's start in a file of its own.
bool TracksAreFiles(const DiscLayout& layout) {
  if (layout.files.size() != layout.tracks.size()) return false;
  for (size_t i = 0; i < layout.tracks.size(); ++i)
    if (layout.tracks[i].file != static_cast<int32_t>(i)) return false;
  return true;
}

void NoteToc(const RipLog& log, const DiscToc& toc, LogCheck* check) {
  if (log.tocStarts.empty()) return;
  if (log.tocStarts.size() != toc.starts.size()) {
    check->notes.push_back("the log's table of contents has " + std::to_string(log.tocStarts.size()) +
                           " tracks, the rip " + std::to_string(toc.starts.size()));
    return;
  }
  for (size_t i = 0; i < toc.starts.size(); ++i) {
    // The log's starts are taken relative to its first one: 32 and 15032 become 0 and 15000. Only
    // the first difference is noted.
    const int64_t logged = log.tocStarts[i] - log.tocStarts[0];
    if (logged != toc.starts[i]) {
      check->notes.push_back("track " + std::to_string(i + 1) + " starts at sector " + std::to_string(logged) +
                             " in the log's table of contents, at " + std::to_string(toc.starts[i]) + " in the rip");
      return;
    }
  }
}

}  // namespace

// With no items and nothing missing the answer is true.
bool LogCheck::AllMatch() const {
  if (!missing.empty()) return false;
  for (const LogCheckItem& item : items)
    if (!item.matches) return false;
  return true;
}

LogCheck CheckAgainstLog(const RipLog& log, const DiscLayout& layout, const DiscFigures& figures,
                         const DiscToc& toc) {
  LogCheck check;
  NoteToc(log, toc, &check);
  for (const LogCrc& c : log.imageCrcs) {
    LogCheckItem item;
    item.what = c.label;
    item.line = c.line;
    item.stated = c.value;
    item.computed = c.noNull ? figures.crc32NoNull : figures.crc32;
    item.matches = item.stated == item.computed;
    check.items.push_back(item);
  }
  // With gaps appended to the next track, file 2 opens with track 2's pregap, while the layout
  // counts that pregap as the end of track 1. Extent and file then cover different frames, so the
  // CRC must come from the file.
  const bool byFile = log.gaps != GapPlacement::kAppendedToPrevious && TracksAreFiles(layout);
  for (const LogTrack& t : log.tracks) {
    const int32_t index = TrackIndex(layout, t.number);
    if (index < 0) {
      check.missing.push_back("track " + std::to_string(t.number) + " of the log (line " + std::to_string(t.line) +
                              ") is not in the rip");
      continue;
    }
    // The track index serves both layout.tracks and figures.tracks, so the figures must have been
    // computed over this same layout.
    const TrackFigures& f = figures.tracks[static_cast<size_t>(index)];
    const FileFigures& file = figures.files[static_cast<size_t>(layout.tracks[static_cast<size_t>(index)].file)];
    for (const LogCrc& c : t.crcs) {
      LogCheckItem item;
      item.trackNumber = t.number;
      item.track = index;
      item.what = c.label;
      item.line = c.line;
      item.stated = c.value;
      if (byFile) {
        item.computed = c.noNull ? file.crc32NoNull : file.crc32;
      } else {
        item.computed = c.noNull ? f.crc32NoNull : f.crc32;
      }
      item.matches = item.stated == item.computed;
      check.items.push_back(item);
    }
    // AccurateRip values are compared with the track's own sums even when byFile takes the CRCs
    // from the file.
    for (const LogAccurateRip& ar : t.accurateRip) {
      LogCheckItem item;
      item.trackNumber = t.number;
      item.track = index;
      item.what = ar.version == 2 ? "AccurateRip v2" : "AccurateRip v1";
      item.line = ar.line;
      item.stated = ar.value;
      item.arVersion = ar.version;
      item.hasDatabase = ar.hasDatabase;
      item.database = ar.database;
      item.computed = ar.version == 2 ? f.arV2 : f.arV1;
      item.matches = item.stated == item.computed;
      check.items.push_back(item);
    }
  }
  return check;
}

}  // namespace ape
