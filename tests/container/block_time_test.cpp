/*
 * Checks the text made from block positions and sample rates: fractions of a millisecond are
 * dropped, hours appear from one hour on, and a zero rate falls back to the block number.
 */
#include "ape/container/block_time.h"

#include <gtest/gtest.h>

namespace {

TEST(BlockTime, MinutesSecondsAndMillisecondsRoundedDown) {
  struct Case {
    int64_t block;
    int32_t rate;
    const char* text;
  };
  // Block 44099 at 44100 Hz lies at 999.98 ms and must not round up to one second.
  const Case cases[] = {
      {0, 44100, "0:00.000"},          {44099, 44100, "0:00.999"},      {44100, 44100, "0:01.000"},
      {44100 * 83 + 22050, 44100, "1:23.500"}, {int64_t{44100} * 3600, 44100, "1:00:00.000"},
      {int64_t{48000} * 36000 * 10 + 1, 48000, "100:00:00.000"},  {7, 0, "block 7"},
      {int64_t{1} << 40, 192000, "1590:43:43.061"},
  };
  for (const Case& c : cases) EXPECT_EQ(ape::FormatBlockTime(c.block, c.rate), c.text) << c.block;
  EXPECT_EQ(ape::FormatBlockSpan(44100, 88200, 44100), "0:01.000-0:02.000");
}

}  // namespace
