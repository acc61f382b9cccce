#pragma once
// Positions in a stream as users write them, for partial decoding (--skip,
// --until) and for where playing starts (--seek): a sample count, or a time
// [hh:]mm:ss[.frac]; a leading "-" counts from the end, a leading "+" from
// the start of the range.
#include <cstdint>
#include <string>
#include <string_view>

namespace ape {

struct Position {
  enum class From { Start, End, RangeStart };
  From from = From::Start;
  bool isTime = false;
  int64_t samples = 0;      // a sample count (samples of one channel: blocks)
  int64_t seconds = 0;      // a time: whole seconds
  int64_t nanoseconds = 0;  //   and the fraction, 0..999999999
  std::string text;         // as written, for messages
};

struct PositionSyntax {
  // What a number without a colon is: samples ("441000"), or seconds with an
  // optional fraction ("90.5").
  bool bareNumberIsSeconds = false;
  bool allowFromEnd = false;        // "-POS"
  bool allowFromRangeStart = false; // "+POS"
};

// "" and *out set, or the reason `text` is not a position.
std::string ParsePosition(std::string_view text, const PositionSyntax& syntax, Position* out);

// The position's distance in blocks from where it counts, at `sampleRate`;
// a time falls on the block it lies in.
int64_t PositionBlocks(const Position& position, int32_t sampleRate);

// The blocks [first, end) of a stream of `totalBlocks` that a start and an
// end position select (nullptr: the stream's start, its end). An end counts
// from the start of the range when written with "+".
struct BlockRange {
  int64_t first = 0;
  int64_t end = 0;
};

// "" and *range set, or why the positions select nothing: a start past the
// stream's end, an end before the start or past the stream's end, or an
// empty range. Messages name positions as written and the stream's length
// as a time.
std::string ResolveRange(const Position* start, const Position* end, int64_t totalBlocks, int32_t sampleRate,
                         BlockRange* range);

}  // namespace ape
