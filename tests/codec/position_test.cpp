// Positions as users write them, and the block ranges they select.
#include "ape/codec/position.h"

#include <gtest/gtest.h>

#include <string>

namespace ape {
namespace {

// With kSamples a bare number counts blocks and a leading '-' or '+' is accepted. With kSeconds a
// bare number is a time in seconds, may have a fraction, and both signs are refused.
constexpr PositionSyntax kSamples{false, true, true};
constexpr PositionSyntax kSeconds{true, false, false};

struct ParseCase {
  const char* text;
  PositionSyntax syntax;
  int64_t blocksAt44100;  // -1: refused
  const char* reason;     // part of the refusal
};

TEST(PositionParse, SamplesAndTimesAndTheirRefusals) {
  const ParseCase cases[] = {
      {"0", kSamples, 0, ""},
      {"441000", kSamples, 441000, ""},
      {"1:30", kSamples, 90 * 44100, ""},
      {"1:30.25", kSamples, 90 * 44100 + 11025, ""},
      {"01:02:03.5", kSamples, 3723 * 44100 + 22050, ""},
      {"1:2:3", kSamples, 3723 * 44100, ""},
      {"100:00", kSamples, 6000 * 44100, ""},  // minutes run on without hours
      {"0:00.0000227", kSamples, 1, ""},       // a time falls on the block it lies in
      {"0:00.123456789987", kSamples, 5444, ""},
      {"90.5", kSeconds, 90 * 44100 + 22050, ""},
      {"90", kSeconds, 90 * 44100, ""},
      {"0:02.9", kSeconds, 127890, ""},
      {"1.5", kSamples, -1, "is not a whole number of samples"},
      {"", kSamples, -1, "is not a position"},
      {"-", kSamples, -1, "is not a position"},
      {"abc", kSamples, -1, "is not a position"},
      {"1e3", kSeconds, -1, "is not a position"},
      {" 5", kSamples, -1, "is not a position"},
      {"5 ", kSamples, -1, "is not a position"},
      {"1:", kSamples, -1, "is not a position"},
      {":30", kSamples, -1, "is not a position"},
      {"1:30.", kSamples, -1, "has no digits after its '.'"},
      {"1:2:3:4", kSamples, -1, "has too many ':' fields"},
      {"1:60", kSamples, -1, "seconds go from 00 to 59"},
      {"1:005", kSamples, -1, "seconds go from 00 to 59"},
      {"1:60:00", kSamples, -1, "minutes go from 00 to 59"},
      {"99999999999999999999", kSamples, -1, "is too large"},
      {"2000000000", kSeconds, -1, "is too large"},
      {"300000:00:00", kSamples, -1, "is too large"},
      {"-5", kSeconds, -1, "is negative"},
      {"+5", kSeconds, -1, "cannot start with '+'"},
  };
  for (const ParseCase& c : cases) {
    Position p;
    // An empty string means success, so the accepted rows compare the message with "" before they
    // look at p.
    const std::string why = ParsePosition(c.text, c.syntax, &p);
    if (c.blocksAt44100 < 0) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << "'" << c.text << "': " << why;
      // rfind with start position 0 can match only at the front, so this checks that the message
      // begins with the quoted input, even when that input is empty.
      EXPECT_EQ(why.rfind(std::string("'") + c.text + "'", 0), 0u) << why;  // names the value
    } else {
      EXPECT_EQ(why, "") << c.text;
      EXPECT_EQ(PositionBlocks(p, 44100), c.blocksAt44100) << c.text;
      EXPECT_EQ(p.text, c.text);
    }
  }
}

// The sign ends up in p.from and not in the count: -0:05 at 100 Hz gives plus 500 blocks, counted
// from the end.
TEST(PositionParse, SignsSayWhereAPositionCountsFrom) {
  Position p;
  ASSERT_EQ(ParsePosition("-0:05", kSamples, &p), "");
  EXPECT_EQ(p.from, Position::From::End);
  EXPECT_EQ(PositionBlocks(p, 100), 500);
  ASSERT_EQ(ParsePosition("+300", kSamples, &p), "");
  EXPECT_EQ(p.from, Position::From::RangeStart);
  EXPECT_EQ(PositionBlocks(p, 100), 300);
  ASSERT_EQ(ParsePosition("300", kSamples, &p), "");
  EXPECT_EQ(p.from, Position::From::Start);
}

// A stream of 1000 blocks at 100 Hz: 10 s.
TEST(PositionRange, SelectsBlocksOrSaysWhyNot) {
  struct Case {
    const char* skip;
    const char* until;
    int64_t first, end;  // end < 0: refused
    const char* reason;
  };
  // The end is exclusive, so 1000 is a valid end but not a valid start. A '-' counts back from the
  // end, making -100 block 900. A '+' counts from the start of the range: +50 after a skip of 100
  // ends at 150, and without a skip at 50.
  const Case cases[] = {
      {nullptr, nullptr, 0, 1000, ""},
      {"100", "200", 100, 200, ""},
      {"0:01", "0:02.5", 100, 250, ""},
      {nullptr, "-100", 0, 900, ""},
      {"-100", nullptr, 900, 1000, ""},
      {"100", "+50", 100, 150, ""},
      {nullptr, "+50", 0, 50, ""},
      {"999", nullptr, 999, 1000, ""},
      {nullptr, "1000", 0, 1000, ""},
      {"1000", nullptr, 0, -1, "start 1000 lies at or past the end (the audio lasts 0:10.000)"},
      {"-2000", nullptr, 0, -1, "start -2000 lies before the beginning"},
      {nullptr, "1001", 0, -1, "end 1001 lies past the end (the audio lasts 0:10.000)"},
      {nullptr, "-1001", 0, -1, "end -1001 lies before the beginning"},
      {"500", "400", 0, -1, "end 400 lies before the start 500"},
      {"500", "500", 0, -1, "the range from 500 to 500 is empty"},
      {nullptr, "0", 0, -1, "the range from 0 to 0 is empty"},
      {"900", "+200", 0, -1, "end +200 lies past the end"},
  };
  for (const Case& c : cases) {
    Position skip, until;
    if (c.skip) {
      // The third flag is off here, unlike in kSamples, because a start has no earlier range start
      // that a '+' could count from.
      ASSERT_EQ(ParsePosition(c.skip, {false, true, false}, &skip), "");
    }
    if (c.until) {
      ASSERT_EQ(ParsePosition(c.until, kSamples, &until), "");
    }
    BlockRange range;
    // A null pointer stands for a bound the user left out: the range then begins at 0 or ends at
    // 1000. At 100 Hz, 0:02.5 is block 250.
    const std::string why = ResolveRange(c.skip ? &skip : nullptr, c.until ? &until : nullptr, 1000, 100, &range);
    const std::string label = std::string(c.skip ? c.skip : "-") + " .. " + (c.until ? c.until : "-");
    // For a refused row only the message is checked; range is not looked at.
    if (c.end < 0) {
      EXPECT_NE(why.find(c.reason), std::string::npos) << label << ": " << why;
    } else {
      EXPECT_EQ(why, "") << label;
      EXPECT_EQ(range.first, c.first) << label;
      EXPECT_EQ(range.end, c.end) << label;
    }
  }
}

}  // namespace
}  // namespace ape
