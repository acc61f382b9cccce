/*
 * Splits a line at its bars into trimmed fields and returns the fourth as the start sector, or
 * nothing unless all the checks on the row pass.
 */
#include "ape/ripcheck/toc_line.h"

#include <vector>

#include "ape/ripcheck/log_words.h"

namespace ape {

std::optional<int64_t> TocLineStart(std::string_view line) {
  std::vector<std::string_view> fields;
  for (size_t from = 0;;) {
    const size_t bar = line.find('|', from);
    fields.push_back(logwords::Trim(line.substr(from, bar == std::string_view::npos ? std::string_view::npos : bar - from)));
    if (bar == std::string_view::npos) break;
    from = bar + 1;
  }
  // The piece after the last bar counts as a field, so a row needs exactly four bars.
  if (fields.size() != 5) return std::nullopt;
  const auto track = logwords::Decimal(fields[0]);
  const auto start = logwords::Decimal(fields[3]);
  const auto end = logwords::Decimal(fields[4]);
  if (!track || !start || !end || *track <= 0 || *start < 0 || *end < *start) return std::nullopt;
  return *start;
}

}  // namespace ape
