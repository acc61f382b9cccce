/*
 * Walks a log once, keeping the version line and the table of contents for itself and handing the
 * remaining lines to the parser's callback. The inToc state decides whether a line is tried as a
 * table row. The two helpers below the walk let a parser record warnings and the read offset in
 * the same RipLog.
 */
#include "ape/ripcheck/log_walk.h"

#include "ape/ripcheck/log_words.h"
#include "ape/ripcheck/toc_line.h"

namespace ape {

using namespace logwords;

void WalkLogLines(const std::vector<std::string>& lines, std::string_view firstLine, RipLog* log,
                  const std::function<void(std::string_view text, int32_t line)>& each) {
  bool inToc = false;
  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Counted before blank lines are skipped, so warnings give the line's number in the log.
    const auto lineNo = static_cast<int32_t>(i + 1);
    const std::string_view t = Trim(lines[i]);
    if (t.empty()) continue;
    if (StartsWithNoCase(t, firstLine)) {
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
      // The table's rule and its column heads.
      if (t.find_first_not_of("-") == std::string_view::npos || t.find('|') != std::string_view::npos) continue;
      // The first line that is not part of the table closes it and still goes on to the callback.
      inToc = false;
    }
    each(t, lineNo);
  }
}

void AddLogWarning(RipLog* log, int32_t line, std::string_view what, std::string_view text) {
  log->warnings.push_back(std::to_string(line) + ": " + std::string(what) + ": " + std::string(text));
}

bool TakeReadOffset(std::string_view key, std::string_view value, RipLog* log) {
  if (!StartsWithNoCase(key, "Read offset correction")) return false;
  // An unreadable number leaves the offset unset, yet the line still counts as taken.
  if (const auto offset = Decimal(value)) {
    log->hasReadOffset = true;
    log->readOffset = *offset;
  }
  return true;
}

}  // namespace ape
