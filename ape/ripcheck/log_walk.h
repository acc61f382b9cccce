#pragma once
// The walk both log parsers make over a log's lines: blank lines skipped,
// the program's first line taken as the log's version (a second one ends
// the walk: only the first log of a file is read), the rows of the table of
// contents gathered into tocStarts. Every other line goes to the parser.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ape/ripcheck/rip_log.h"

namespace ape {

// `each` gets a line trimmed (never empty) and its number, from 1.
void WalkLogLines(const std::vector<std::string>& lines, std::string_view firstLine, RipLog* log,
                  const std::function<void(std::string_view text, int32_t line)>& each);

// Adds "LINE: what: text" to the log's warnings.
void AddLogWarning(RipLog* log, int32_t line, std::string_view what, std::string_view text);

// Takes a "Read offset correction : N" line (key and value split) into the
// log; whether the key was that one.
bool TakeReadOffset(std::string_view key, std::string_view value, RipLog* log);

}  // namespace ape
