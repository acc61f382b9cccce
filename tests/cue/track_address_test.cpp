// Splitting "SHEET|N" and "FILE.ape|N" addresses: the last "|" followed by
// a plain decimal number separates the track.
#include "cue/track_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// When no track is split off, `file` holds the whole text and `track` is 0. An empty `problem`
// then tells an address without any bar from one whose ending was refused.
struct AddressCase {
  const char* text;
  const char* file;
  bool hasTrack;
  int32_t track;
  const char* problem;  // "" when none
};

// The rows also fix the order of the checks: "99999999999x" is reported as no number, not as out
// of range, so the whole ending must be digits before its size matters. "album.cue|2|x" shows that
// a bad ending does not make the parser fall back to an earlier bar.
const AddressCase kAddresses[] = {
    {"album.cue|3", "album.cue", true, 3, ""},
    {"album.cue", "album.cue", false, 0, ""},
    {"album.ape|12", "album.ape", true, 12, ""},
    {"x|y.cue|2", "x|y.cue", true, 2, ""},
    {"a|b|c|1", "a|b|c", true, 1, ""},
    {"album.cue|007", "album.cue", true, 7, ""},
    {"album.cue|0", "album.cue", true, 0, ""},
    {"album.cue|2147483647", "album.cue", true, 2147483647, ""},
    // Anything else after the last "|" is no track number; the whole text
    // stays the file's name.
    {"album.cue|abc", "album.cue|abc", false, 0, "'abc' after the last '|' is not a track number"},
    {"album.cue|1x", "album.cue|1x", false, 0, "'1x' after the last '|' is not a track number"},
    {"album.cue|", "album.cue|", false, 0, "no track number after the last '|'"},
    {"album.cue|-1", "album.cue|-1", false, 0, "'-1' after the last '|' is not a track number"},
    {"album.cue|+1", "album.cue|+1", false, 0, "'+1' after the last '|' is not a track number"},
    {"album.cue| 1", "album.cue| 1", false, 0, "' 1' after the last '|' is not a track number"},
    {"album.cue|2147483648", "album.cue|2147483648", false, 0,
     "track 2147483648 is out of range (at most 2147483647)"},
    {"album.cue|99999999999", "album.cue|99999999999", false, 0,
     "track 99999999999 is out of range (at most 2147483647)"},
    {"album.cue|99999999999x", "album.cue|99999999999x", false, 0,
     "'99999999999x' after the last '|' is not a track number"},
    {"album.cue|2|x", "album.cue|2|x", false, 0, "'x' after the last '|' is not a track number"},
    {"x|y.cue", "x|y.cue", false, 0, "'y.cue' after the last '|' is not a track number"},
};

class Address : public ::testing::TestWithParam<AddressCase> {};

TEST_P(Address, SplitsAtTheLastBarBeforeANumber) {
  const AddressCase& c = GetParam();
  const cue::TrackAddress address = cue::ParseTrackAddress(c.text);
  EXPECT_EQ(address.file, c.file);
  EXPECT_EQ(address.hasTrack, c.hasTrack);
  EXPECT_EQ(address.track, c.track);
  // The wording is compared in full, so rephrasing a message in the parser means changing the
  // table too.
  EXPECT_EQ(address.problem, c.problem);
}

// Without a name generator the cases are numbered by their place in the table, so a row inserted
// in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(TrackAddress, Address, ::testing::ValuesIn(kAddresses));

}  // namespace
