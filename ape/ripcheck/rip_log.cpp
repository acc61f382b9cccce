/*
 * Recognises a rip log by its opening lines, hands all its lines to the parser of the program that
 * wrote it, and then refuses a log in which that parser found no figures.
 */
#include "ape/ripcheck/rip_log.h"

#include "ape/ripcheck/log_text.h"
#include "ape/ripcheck/log_words.h"

namespace ape {
namespace {

// Larger files are not logs of a CD (which run to some 30 KB).
constexpr size_t kMaxLogBytes = size_t{4} << 20;
// Lines searched for the program's name before giving up.
constexpr size_t kHeaderLines = 40;

}  // namespace

const char* RipProgramName(RipProgram program) {
  return program == RipProgram::kEac ? "Exact Audio Copy" : "X Lossless Decoder";
}

// `line` counts only when the track is new: a later heading with the same number gets the existing
// entry, which keeps its first line.
size_t LogTrackIndex(RipLog* log, int32_t number, int32_t line) {
  for (size_t i = 0; i < log->tracks.size(); ++i)
    if (log->tracks[i].number == number) return i;
  log->tracks.push_back(LogTrack{number, line, {}, {}});
  return log->tracks.size() - 1;
}

std::string ReadRipLog(const std::string& bytes, RipLog* log) {
  *log = RipLog();
  if (bytes.size() > kMaxLogBytes) return "too large for a rip log (" + std::to_string(bytes.size()) + " bytes)";
  const std::vector<std::string> lines = LogLines(bytes);
  bool eac = false, xld = false;
  // Stops at the first match, so a log that names the other program further down is still judged
  // by the name that came first.
  for (size_t i = 0; i < lines.size() && i < kHeaderLines && !eac && !xld; ++i) {
    const std::string_view t = logwords::Trim(lines[i]);
    eac = logwords::StartsWithNoCase(t, "Exact Audio Copy V") || logwords::StartsWithNoCase(t, "EAC extraction logfile");
    xld = logwords::StartsWithNoCase(t, "X Lossless Decoder version") ||
          logwords::StartsWithNoCase(t, "XLD extraction logfile");
  }
  if (!eac && !xld) return "not a log of Exact Audio Copy or X Lossless Decoder";
  if (eac) {
    ParseEacLog(lines, log);
  } else {
    ParseXldLog(lines, log);
  }
  // Either image CRCs or one track's figures are enough. On refusal *log keeps what was parsed, so
  // the returned text is what tells success.
  bool figures = !log->imageCrcs.empty();
  for (const LogTrack& t : log->tracks) figures = figures || !t.crcs.empty() || !t.accurateRip.empty();
  if (!figures) {
    return std::string("a log of ") + RipProgramName(log->program) + " that states no CRC or AccurateRip value" +
           (eac ? " (logs are read in English)" : "");
  }
  return "";
}

}  // namespace ape
