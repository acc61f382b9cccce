#pragma once
// A rip's figures held against what its log states: every CRC and every
// AccurateRip value of the log, each matched or not.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_id.h"
#include "ape/ripcheck/disc_layout.h"
#include "ape/ripcheck/rip_figures.h"
#include "ape/ripcheck/rip_log.h"

namespace ape {

struct LogCheckItem {
  int32_t trackNumber = 0;  // 0: the whole image
  int32_t track = -1;       // into the layout's tracks; -1 for the image
  std::string what;         // "Copy CRC", "AccurateRip v2", ...
  int32_t line = 0;         // of the log
  uint32_t stated = 0;
  uint32_t computed = 0;
  bool matches = false;
  int32_t arVersion = 0;    // 1 or 2 for an AccurateRip value, 0 for a CRC
  bool hasDatabase = false;
  uint32_t database = 0;    // the database's value the log gives beside the rip's
  // Read offsets within reach at which the stated value, or the database's,
  // is found (filled by the offset search; nearest first).
  std::vector<int64_t> statedAt;
  std::vector<int64_t> databaseAt;
  bool searched = false;
};

struct LogCheck {
  std::vector<LogCheckItem> items;
  // Differences that are not a value: tracks of the log the rip does not have.
  std::vector<std::string> missing;
  // Remarks that do not count as a difference (the table of contents).
  std::vector<std::string> notes;
  bool AllMatch() const;
};

// Compares. A track's CRC is its extent's, except that for a rip of one file
// per track whose log says the gaps were appended to the next track or left
// out it is its file's (the program took it over the file it wrote).
LogCheck CheckAgainstLog(const RipLog& log, const DiscLayout& layout, const DiscFigures& figures,
                         const DiscToc& toc);

}  // namespace ape
