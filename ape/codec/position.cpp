/*
 * Turns positions as users type them into ranges of blocks. ParsePosition needs no stream: it
 * checks the text and keeps a time as seconds and nanoseconds. PositionBlocks converts that to a
 * block count once a sample rate is known, and ResolveRange combines a start and an end with the
 * stream's length into a half-open range. Failures travel as message text, an empty string meaning
 * success, and the output argument is written only on success.
 */
#include "ape/codec/position.h"

#include "ape/container/block_time.h"

namespace ape {
namespace {

// Longer numbers than any stream holds are refused rather than overflowed:
// 10^15 samples, and about 31 years in seconds.
constexpr int64_t kMaxSamples = 1000000000000000;
constexpr int64_t kMaxSeconds = 1000000000;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at `at`: false when there are none or too many.
bool Digits(std::string_view text, size_t* at, int64_t limit, int64_t* value, size_t* count) {
  const size_t begin = *at;
  int64_t v = 0;
  while (*at < text.size() && IsDigit(text[*at])) {
    v = v * 10 + (text[*at] - '0');
    // Testing after each digit keeps v within 64 bits, since it never exceeds ten times the limit
    // plus nine. Leaving here keeps *at on the digit that went over, and by that digit
    // ParsePosition tells a number that is too large from one that is missing.
    if (v > limit) return false;
    ++*at;
  }
  *count = *at - begin;
  *value = v;
  return *count > 0;
}

}  // namespace

std::string ParsePosition(std::string_view text, const PositionSyntax& syntax, Position* out) {
  Position p;
  p.text = std::string(text);
  const std::string quoted = "'" + p.text + "'";
  const std::string form = syntax.bareNumberIsSeconds ? "seconds or [hh:]mm:ss[.frac]" : "samples or [hh:]mm:ss[.frac]";
  size_t at = 0;
  if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
    const bool fromEnd = text[at] == '-';
    if (fromEnd && !syntax.allowFromEnd) return quoted + " is negative: a position is " + form;
    if (!fromEnd && !syntax.allowFromRangeStart) return quoted + " cannot start with '+': a position is " + form;
    p.from = fromEnd ? Position::From::End : Position::From::RangeStart;
    ++at;
  }
  // Up to three fields separated by colons: [hh:]mm:ss, or one bare number.
  int64_t fields[3] = {0, 0, 0};
  size_t widths[3] = {0, 0, 0};
  int count = 0;
  for (;;) {
    if (count == 3) return quoted + " has too many ':' fields: a position is " + form;
    size_t width = 0;
    // Whether the first field is a sample count shows only once no ':' follows it, so it gets the
    // wide limit even when it turns out to be hours or minutes; the total is checked again below.
    const int64_t limit = count == 0 ? (syntax.bareNumberIsSeconds ? kMaxSeconds : kMaxSamples) : kMaxSeconds;
    if (!Digits(text, &at, limit, &fields[count], &width)) {
      if (width > 0 || (at < text.size() && IsDigit(text[at]))) return quoted + " is too large";
      return quoted + " is not a position: a position is " + form;
    }
    // The width is kept beside the value because "1:005" has a valid value of 5 but too many
    // digits.
    widths[count++] = width;
    if (at < text.size() && text[at] == ':') {
      ++at;
      continue;
    }
    break;
  }
  int64_t nanoseconds = 0;
  if (at < text.size() && text[at] == '.') {
    ++at;
    size_t digits = 0;
    // ".25" adds 2 * 10^8 and 5 * 10^7, giving 250000000. After nine digits the scale is 0 and
    // further digits are only consumed, so the sum stays below one second.
    int64_t scale = 100000000;
    while (at < text.size() && IsDigit(text[at])) {
      // Digits past nanoseconds change no block of any stream.
      if (scale > 0) nanoseconds += (text[at] - '0') * scale;
      scale /= 10;
      ++at;
      ++digits;
    }
    if (digits == 0) return quoted + " has no digits after its '.'";
    if (count == 1 && !syntax.bareNumberIsSeconds) {
      return quoted + " is not a whole number of samples: write a time as [hh:]mm:ss[.frac]";
    }
  }
  if (at != text.size()) return quoted + " is not a position: a position is " + form;

  if (count == 1 && !syntax.bareNumberIsSeconds) {
    p.samples = fields[0];
  } else {
    p.isTime = true;
    int64_t seconds = 0;
    if (count == 1) {
      seconds = fields[0];
    } else {
      // The last field is seconds, the one before it minutes; both stay
      // under 60 when a larger field leads them.
      const int64_t secondsField = fields[count - 1];
      const int64_t minutes = fields[count - 2];
      // With two fields the minutes are the leading field and may pass 59: "90:00" is 5400
      // seconds.
      if (secondsField >= 60 || widths[count - 1] > 2) return quoted + ": seconds go from 00 to 59";
      if (count == 3 && (minutes >= 60 || widths[1] > 2)) return quoted + ": minutes go from 00 to 59";
      const int64_t hours = count == 3 ? fields[0] : 0;
      // "1:02:03" gives (1 * 60 + 2) * 60 + 3 = 3723. Hours can be as large as 10^15 here, which
      // makes about 3.6 * 10^18 and still fits in 64 bits, so the limit can be tested after the
      // sum.
      seconds = (hours * 60 + minutes) * 60 + secondsField;
      if (seconds > kMaxSeconds) return quoted + " is too large";
    }
    p.seconds = seconds;
    p.nanoseconds = nanoseconds;
  }
  *out = std::move(p);
  return "";
}

// The division truncates, so 1.5 s at 44100 Hz is 44100 + 22050 = 66150 blocks, and a time between
// two blocks falls on the earlier one.
int64_t PositionBlocks(const Position& position, int32_t sampleRate) {
  if (!position.isTime) return position.samples;
  if (sampleRate <= 0) return 0;
  // Exact in 64 bits: at most 10^9 s and 10^9 ns times a 31-bit rate.
  return position.seconds * sampleRate + position.nanoseconds * sampleRate / 1000000000;
}

std::string ResolveRange(const Position* start, const Position* end, int64_t totalBlocks, int32_t sampleRate,
                         BlockRange* range) {
  const std::string length = FormatBlockTime(totalBlocks, sampleRate);
  int64_t first = 0;
  if (start != nullptr) {
    const int64_t n = PositionBlocks(*start, sampleRate);
    // Counting back by exactly totalBlocks is allowed and gives block 0.
    if (start->from == Position::From::End) {
      if (n > totalBlocks) return "start " + start->text + " lies before the beginning (the audio lasts " + length + ")";
      first = totalBlocks - n;
    } else {
      first = n;
    }
    // This also refuses every start in a stream of 0 blocks, because first is then at least
    // totalBlocks.
    if (first >= totalBlocks) return "start " + start->text + " lies at or past the end (the audio lasts " + length + ")";
  }
  int64_t last = totalBlocks;
  if (end != nullptr) {
    const int64_t n = PositionBlocks(*end, sampleRate);
    switch (end->from) {
      case Position::From::End:
        if (n > totalBlocks) return "end " + end->text + " lies before the beginning (the audio lasts " + length + ")";
        last = totalBlocks - n;
        break;
      // The start has to be resolved before this: with a start at block 1000, an end of "+500"
      // samples becomes 1500. Without a start it counts from 0.
      case Position::From::RangeStart: last = first + n; break;
      case Position::From::Start: last = n; break;
    }
    if (last > totalBlocks) return "end " + end->text + " lies past the end (the audio lasts " + length + ")";
    if (last < first) return "end " + end->text + " lies before the start " + (start ? start->text : "0");
    if (last == first) return "the range from " + (start ? start->text : std::string("0")) + " to " + end->text + " is empty";
  }
  range->first = first;
  range->end = last;
  return "";
}

}  // namespace ape
