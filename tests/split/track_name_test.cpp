/*
 * Checks a template with CheckTrackNameTemplate, then expands it with ExpandTrackName and compares
 * the exact name. An empty string from the check means the template is accepted; otherwise it
 * holds the reason for refusal. The tables cover replaced characters, fallback names, length and
 * folders, with fields built by one helper and changed where a case needs it.
 */
#include "ape/split/track_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using ape::CheckTrackNameTemplate;
using ape::ExpandTrackName;
using ape::TrackNameFields;

// The number defaults to 3, so expected names show both the padding to "03" and the fallback
// "Track 03".
TrackNameFields Fields(const std::string& title, int32_t number = 3) {
  TrackNameFields f;
  f.number = number;
  f.title = title;
  f.performer = "Band";
  f.album = "Record";
  f.year = "1999";
  f.genre = "Rock";
  return f;
}

TEST(TrackNameTest, FieldsAndTheCharactersFileNamesCannotHold) {
  struct Case {
    std::string pattern;
    TrackNameFields fields;
    std::string name;
  };
  // Each forbidden character becomes one underscore, so "<*>" gives "___". Reserved names match in
  // any case and with an extension, but only as a whole: "Nul.txt" is changed, "Console" is not.
  const Case cases[] = {
      {"%n - %t", Fields("Song"), "03 - Song"},
      {"%n - %t", Fields("Song", 112), "112 - Song"},
      {"%n %p - %a (%y, %g) %t", Fields("Song"), "03 Band - Record (1999, Rock) Song"},
      {"100%% %t", Fields("Song"), "100% Song"},
      {"%n - %t", Fields("AC/DC: Who? \"Me\" <*> |x|\\"), "03 - AC_DC_ Who_ _Me_ ___ _x__"},
      {"%n - %t", Fields("Tab\there\x01"), "03 - Tab_here_"},
      {"%n - %t", Fields(""), "03 - Track 03"},
      {"%t", Fields(" .. "), "Track 03"},           // nothing left: the track's number names it
      {"%t", Fields("..."), "Track 03"},
      {"%t", Fields("  Intro.  "), "Intro"},         // surrounding spaces, trailing dots
      {"%t", Fields(".hidden"), ".hidden"},
      {"%t", Fields("con"), "_con"},                 // names Windows reserves
      {"%t", Fields("Nul.txt"), "_Nul.txt"},
      {"%t", Fields("COM7"), "_COM7"},
      {"%t", Fields("Console"), "Console"},
      {"%t", Fields("Caf\xC3\xA9 \xE2\x99\xAB"), "Caf\xC3\xA9 \xE2\x99\xAB"},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(CheckTrackNameTemplate(c.pattern), "") << c.pattern;
    EXPECT_EQ(ExpandTrackName(c.pattern, c.fields), c.name) << c.pattern << " / " << c.fields.title;
  }
}

TEST(TrackNameTest, LongNamesAreCutAtACharacterBoundary) {
  std::string title;
  for (int i = 0; i < 200; ++i) title += "\xC3\xA9";  // 400 bytes
  const std::string name = ExpandTrackName("%n %t", Fields(title));
  EXPECT_LE(name.size(), ape::kMaxTrackNameBytes);
  // Three bytes plus any number of two-byte characters is odd; a cut inside a character would make
  // the size even.
  EXPECT_EQ(name.size() % 2, 1u);  // "03 " and whole two-byte characters
  EXPECT_EQ(name.substr(0, 5), "03 \xC3\xA9");
}

TEST(TrackNameTest, TemplatesThatCannotNameTracksAreRefused) {
  struct Case {
    std::string pattern;
    const char* reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"../%t", "leave the output folder"},
      {"/tmp/%t", "leave the output folder"},
      {"%a//%t", "leave the output folder"},
      {"%a/./%t", "leave the output folder"},
      {"%a/", "leave the output folder"},
      {"..\\%t", "leave the output folder"},
      {"%p\\..\\%t", "leave the output folder"},
      {"%n - %x", "unknown field '%x'"},
      {"%t %", "lone '%'"},
  };
  for (const Case& c : cases) {
    const std::string problem = CheckTrackNameTemplate(c.pattern);
    // Only a part of the message is compared, so its remaining words may change without breaking
    // the test.
    EXPECT_NE(problem.find(c.reason), std::string::npos) << c.pattern << ": " << problem;
  }
}

// Folders of a template are expanded one by one: a field's "/" stays a
// character of its folder, and no folder comes out empty, "." or "..".
TEST(TrackNameTest, TemplatesWithFoldersNameFoldersInsideTheOutputFolder) {
  struct Case {
    std::string pattern;
    TrackNameFields fields;
    const char* name;
  };
  // The album ".." would climb out of the output folder if used as it is; it has to come out as
  // "_".
  TrackNameFields acdc = Fields("Back/In Black");
  acdc.performer = "AC/DC";
  acdc.album = "..";
  // A blank performer and an empty year each leave a "_" folder, while the empty title in the last
  // part falls back to the track's number.
  TrackNameFields none = Fields("");
  none.performer = " ";
  none.year = "";
  const Case cases[] = {
      {"%p/%a/%n - %t", acdc, "AC_DC/_/03 - Back_In Black"},
      {"%p\\%n", acdc, "AC_DC/03"},
      {"%p/%y/%t", none, "_/_/Track 03"},
      {"Music/%a/con", acdc, "Music/_/_con"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckTrackNameTemplate(c.pattern), "") << c.pattern;
    // Either separator in a template gives "/" in the name: "%p\%n" becomes "AC_DC/03".
    EXPECT_EQ(ExpandTrackName(c.pattern, c.fields), c.name) << c.pattern;
  }
}

}  // namespace
