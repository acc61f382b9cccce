#pragma once
// What a ripping program's log states about a rip: per track the CRC32s
// (copy, test, with or without the samples that are zero) and the
// AccurateRip values, and for the whole disc the CRC32s of the image. Read
// from the logs of Exact Audio Copy (English) and X Lossless Decoder, in
// UTF-8 or UTF-16 as those programs write them.
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

enum class RipProgram { kEac, kXld };

// How the program placed the gaps between tracks. A track's CRC covers its
// file, so only with gaps appended to the previous track does it cover the
// track from its INDEX 01 to the next track's.
enum class GapPlacement { kAppendedToPrevious, kAppendedToNext, kLeftOut };

struct LogCrc {
  std::string label;  // as the log names it: "Copy CRC", "CRC32 hash (skip zero)", ...
  uint32_t value = 0;
  bool noNull = false;  // taken without the samples that are zero
  int32_t line = 0;
};

struct LogAccurateRip {
  int32_t version = 1;  // 1 or 2
  uint32_t value = 0;   // the rip's own value, as the program computed it
  bool hasDatabase = false;
  uint32_t database = 0;  // the value the database returned, when the log gives one that differs
  int32_t line = 0;
};

struct LogTrack {
  int32_t number = 0;
  int32_t line = 0;
  std::vector<LogCrc> crcs;
  std::vector<LogAccurateRip> accurateRip;
};

struct RipLog {
  RipProgram program = RipProgram::kEac;
  std::string version;  // the program's first line
  bool rangeRip = false;  // the disc ripped as one range (an image)
  GapPlacement gaps = GapPlacement::kAppendedToPrevious;
  std::string gapsText;  // the gap line as written, "" without one
  bool hasReadOffset = false;
  int32_t readOffset = 0;
  std::vector<LogCrc> imageCrcs;   // the whole image's
  std::vector<LogTrack> tracks;    // in the log's order
  std::vector<int64_t> tocStarts;  // the table of contents' start sectors, when it has one
  std::vector<std::string> warnings;  // "LINE: ..." for what was read as well as it could be
};

// Reads a log from its bytes. "" on success; otherwise why it cannot be
// read (not a log of either program, or one that states no figures).
std::string ReadRipLog(const std::string& bytes, RipLog* log);

const char* RipProgramName(RipProgram program);

// The index of the log's track `number`, added (heading at `line`) when new.
size_t LogTrackIndex(RipLog* log, int32_t number, int32_t line);

// The parsers behind ReadRipLog, on the log's lines (UTF-8, no line ends).
void ParseEacLog(const std::vector<std::string>& lines, RipLog* log);
void ParseXldLog(const std::vector<std::string>& lines, RipLog* log);

}  // namespace ape
