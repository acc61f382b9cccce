// Sheets accepted and rejected by the grammar, what the loader stores, and
// the growth of the track array.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cue/cue_sheet.h"
#include "cue_fixture.h"

namespace {

using cue::CueLoadError;
using cue::CueLoadResult;
using cue::CueSheet;

// Base of the loader tests here: it writes a text as a sheet file, loads it, and undoes the
// process-wide changes after each test.
class Sheet : public cue_test::SheetDirectory {
 protected:
  // The loaded sheet and the reallocator outlive a test, so both are reset here; otherwise the
  // failing reallocator of one test would still be in place for the next. The base class is torn
  // down last, after the state set up on top of it.
  void TearDown() override {
    cue::FreeCueSheet();
    cue::SetTrackReallocator(nullptr);
    SheetDirectory::TearDown();
  }
  // Each call overwrites the same sheet.cue, so a test that loads twice reads the second text from
  // the same path.
  CueLoadResult Load(const std::string& text, CueLoadError* error = nullptr) {
    return cue::LoadCueSheet(Write("sheet.cue", text).c_str(), error);
  }
};

const char kHeader[] = "FILE \"album.ape\" WAVE\n";
const char kTrack[] = "TRACK 01 AUDIO\nINDEX 01 00:00:00\n";

struct GrammarCase {
  const char* name;
  std::string text;
  // When true, line and message are not looked at; the table fills them with 0 and an empty text.
  bool accepted;
  int32_t line;         // of the refusal, from 1
  const char* message;  // why
};

const GrammarCase kGrammarCases[] = {
    {"OneFileOneTrack", std::string(kHeader) + kTrack, true, 0, ""},
    {"CrLfLineEnds", "FILE a WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n", true, 0, ""},
    {"FullHeader",
     "REM GENRE Rock\nREM COMMENT \"made by hand\"\nCATALOG 0724384960650\nPERFORMER \"The Band\"\n"
     "TITLE \"Album\"\n" + std::string(kHeader) +
         "TRACK 01 AUDIO\nTITLE \"One\"\nPERFORMER \"Someone\"\nISRC USRC17607839\nFLAGS DCP\n"
         "INDEX 00 00:00:00\nINDEX 01 00:00:00\n",
     true, 0, ""},
    {"BlankLinesAfterLastTrack", std::string(kHeader) + kTrack + "\n\n\n", true, 0, ""},
    {"QuotedPerformer", std::string("PERFORMER \"Two Words\"\n") + kHeader + kTrack, true, 0, ""},
    {"NoFileLine", "REM only\n" + std::string(kTrack), true, 0, ""},
    // Shapes refused before, read now (what they hold: cue_document_test).
    {"TrackWithoutHeader", kTrack + std::string(), true, 0, ""},
    {"LeadingBlankLine", "\n" + std::string(kHeader) + kTrack, true, 0, ""},
    {"BlankLineBetweenTracks", std::string(kHeader) + kTrack + "\nTRACK 02 AUDIO\nINDEX 01 01:00:00\n", true, 0, ""},
    {"UnquotedTwoWordPerformer", std::string("PERFORMER Two Words\n") + kHeader + kTrack, true, 0, ""},
    {"WordListWithNumber", std::string("REM DATE 1999\n") + kHeader + kTrack, true, 0, ""},
    {"FileLineAfterTrack", std::string(kHeader) + kTrack + kHeader, true, 0, ""},
    {"Mode1Track", std::string(kHeader) + "TRACK 01 MODE1/2352\nINDEX 01 00:00:00\n", true, 0, ""},
    {"NoFinalLineEnd", std::string(kHeader) + "TRACK 01 AUDIO\nINDEX 01 00:00:00", true, 0, ""},
    {"TrackWithoutLines", std::string(kHeader) + "TRACK 01 AUDIO\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n", true, 0, ""},
    {"LowerCaseKeywords", "file \"a.ape\" wave\ntrack 01 audio\nindex 01 00:00:00\n", true, 0, ""},
    // Positions that do not rise: a problem of the tracks concerned alone.
    {"IndexGoingBackwards",
     std::string(kHeader) + kTrack + "TRACK 02 AUDIO\nINDEX 01 03:00:00\nTRACK 03 AUDIO\nINDEX 01 02:59:74\n", true, 0, ""},
    {"IndexStandingStill", std::string(kHeader) + kTrack + "TRACK 02 AUDIO\nINDEX 01 00:00:00\n", true, 0, ""},
    // Refused, with the line and the word to blame.
    {"NoTrack", kHeader, false, 1, "the sheet has no TRACK line"},
    {"EmptySheet", "", false, 1, "the sheet has no TRACK line"},
    {"IndexWithoutFrames", std::string(kHeader) + "TRACK 01 AUDIO\nINDEX 01 00:00\n", false, 3,
     "INDEX 01 00:00: the position is not mm:ss:ff"},
    {"IndexWithoutPosition", std::string(kHeader) + "TRACK 01 AUDIO\nINDEX 01\n", false, 3, "INDEX 01 has no position"},
    {"IndexNumberNotANumber", std::string(kHeader) + "TRACK 01 AUDIO\nINDEX A1 00:00:00\n", false, 3,
     "INDEX A1: the index number is not a number"},
    {"IndexBeforeTrack", std::string(kHeader) + "INDEX 01 00:00:00\n" + kTrack, false, 2,
     "INDEX 01 comes before any TRACK line"},
    {"TrackMissingType", std::string(kHeader) + "  TRACK 01\n", false, 2, "TRACK 01 has no type (such as AUDIO)"},
    {"TrackMissingNumber", std::string(kHeader) + "TRACK\nINDEX 01 00:00:00\n", false, 2, "TRACK has no number"},
    {"TrackNumberNotANumber", std::string(kHeader) + "TRACK AUDIO 01\nINDEX 01 00:00:00\n", false, 2,
     "TRACK AUDIO: the track number is not a number"},
    {"FileWithoutName", "FILE\n" + std::string(kTrack), false, 1, "FILE has no file name"},
};

// WithParamInterface adds the parameter without a second test base class, which TestWithParam
// would bring along next to the one from Sheet.
class Grammar : public Sheet, public ::testing::WithParamInterface<GrammarCase> {};

TEST_P(Grammar, AcceptsOrReportsTheLine) {
  const GrammarCase& c = GetParam();
  CueLoadError error;
  ::testing::internal::CaptureStderr();
  CueLoadResult result = Load(c.text, &error);
  std::string stderrText = ::testing::internal::GetCapturedStderr();
  if (c.accepted) {
    EXPECT_EQ(result, cue::kCueLoaded) << error.message;
    // An accepted sheet has to be silent, even where it holds something odd such as a track
    // without lines.
    EXPECT_EQ(stderrText, "");
  } else {
    EXPECT_EQ(result, cue::kCueSyntaxError);
    EXPECT_EQ(error.line, c.line);
    EXPECT_STREQ(error.message, c.message);
    // The report on stderr has the form path:line: message, so a bare TRACK after the header ends
    // in "sheet.cue:2: TRACK has no number".
    EXPECT_EQ(stderrText, Path("sheet.cue") + ":" + std::to_string(c.line) + ": " + c.message + "\n");
  }
  // Whatever the sheet did, the next one is read from its start.
  ASSERT_EQ(Load(std::string(kHeader) + kTrack), cue::kCueLoaded);
  // One track, not more, shows that nothing of the sheet before was kept, and that a refusal
  // halfway through a line did not disturb the next parse.
  EXPECT_EQ(cue::CurrentCueSheet()->trackCount, 1u);
}

INSTANTIATE_TEST_SUITE_P(Sheets, Grammar, ::testing::ValuesIn(kGrammarCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A line of any length is read in one go (lines do not pile up on the
// parser's stack): a REM line is ignored whatever it holds, the words of an
// unquoted TITLE are joined.
TEST_F(Sheet, LongLinesAreRead) {
  // The count includes the first word, so words("REM", 100000) is REM followed by 99999 times "w".
  auto words = [](const char* first, int count) {
    std::string line = first;
    for (int i = 1; i < count; ++i) line += " w";
    return line + "\n";
  };
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(Load(words("REM", 100000) + kHeader + "TRACK 01 AUDIO\n" + words("TITLE", 100000) +
                 "INDEX 01 00:00:00\n"),
            cue::kCueLoaded);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(cue::CurrentCueSheet()->trackCount, 1u);
  // The words are joined with single blanks and the result is cut at 64 characters: 32 times "w"
  // with a blank after each, which is why the expected text ends in a blank.
  EXPECT_EQ(std::string(cue::CurrentCueSheet()->tracks[0].title), std::string("w w w w w w w w w w w w w w w w w w w w w w w w w w w w w w w w "));
}

// A read error is fatal to the scanner; it is reported, and the next sheet
// scans cleanly.
TEST_F(Sheet, ScannerFailureIsReportedAndCleared) {
  CueLoadError error;
  ::testing::internal::CaptureStderr();
  // A directory stands in for a file with a read error: it can be opened, but reading from it
  // fails, so the result is kCueScannerFailed and not kCueCannotOpen.
  EXPECT_EQ(cue::LoadCueSheet(dir_.string().c_str(), &error), cue::kCueScannerFailed);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "input in flex scanner failed\n");
  EXPECT_STREQ(error.message, "input in flex scanner failed");
  ASSERT_EQ(Load(std::string(kHeader) + kTrack), cue::kCueLoaded);
  EXPECT_STREQ(cue::CurrentCueSheet()->fileName, "album.ape");
}

// After a failed open the current sheet is still there to be read, with no tracks and with empty
// texts instead of null pointers, so callers can look at it without a check of their own.
TEST_F(Sheet, MissingSheetLeavesAnEmptySheet) {
  std::string path = Path("missing.cue");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(cue::LoadCueSheet(path.c_str()), cue::kCueCannotOpen);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not open cuefile " + path + "\n");
  const CueSheet* sheet = cue::CurrentCueSheet();
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->trackCount, 0u);
  EXPECT_STREQ(sheet->fileName, "");
  EXPECT_STREQ(sheet->fileType, "");
}

// The record of TRACK 07 is tracks[0]: the array goes by position in the sheet, and the number is
// just stored.
TEST_F(Sheet, StoresDiscAndTrackTexts) {
  ASSERT_EQ(Load("PERFORMER \"Disc Artist\"\nTITLE \"Disc\"\nFILE \"my album.ape\" APE\n"
                 "TRACK 07 AUDIO\nTITLE \"Seventh\"\nPERFORMER Solo\nINDEX 01 00:00:00\n"),
            cue::kCueLoaded);
  const CueSheet* s = cue::CurrentCueSheet();
  EXPECT_STREQ(s->performer, "Disc Artist");
  EXPECT_STREQ(s->title, "Disc");
  EXPECT_STREQ(s->fileName, "my album.ape");
  EXPECT_STREQ(s->fileType, "APE");
  ASSERT_EQ(s->trackCount, 1u);
  EXPECT_EQ(s->tracks[0].number, 7);
  EXPECT_STREQ(s->tracks[0].title, "Seventh");
  EXPECT_STREQ(s->tracks[0].performer, "Solo");
}

// Covers a quoted disc title and a bare track title, as both kinds of text have to be cut alike:
// 80 characters go in and the first 64 are kept.
TEST_F(Sheet, TextsAreCutTo64Characters) {
  std::string eighty(80, 't');
  ASSERT_EQ(Load("TITLE \"" + eighty + "\"\n" + kHeader + "TRACK 01 AUDIO\nTITLE " + eighty +
                 "\nINDEX 01 00:00:00\n"),
            cue::kCueLoaded);
  EXPECT_EQ(std::string(cue::CurrentCueSheet()->title), eighty.substr(0, 64));
  EXPECT_EQ(std::string(cue::CurrentCueSheet()->tracks[0].title), eighty.substr(0, 64));
}

// The default is the path as given to the loader, directory included, cut like any other text. The
// 66 letters make the path longer than 64 characters whatever directory the test runs in.
TEST_F(Sheet, TitleDefaultsToTheSheetFileName) {
  std::string path = Write(std::string(66, 'n') + ".cue", std::string(kHeader) + kTrack);
  ASSERT_EQ(cue::LoadCueSheet(path.c_str()), cue::kCueLoaded);
  EXPECT_EQ(std::string(cue::CurrentCueSheet()->title), path.substr(0, 64));
}

// End of a track as minutes, seconds and CD frames. 0:0:0 stands for a track with no end given,
// such as the last one.
struct End {
  int32_t minutes, seconds, frames;
  bool operator==(const End&) const = default;
};
// GoogleTest finds this by argument lookup and prints 3:10:20 in a failure, where it would
// otherwise dump the bytes of the struct.
void PrintTo(const End& e, std::ostream* os) { *os << e.minutes << ":" << e.seconds << ":" << e.frames; }

struct EndsCase {
  const char* name;
  std::string tracks;
  // One entry for each track of the sheet, in order.
  std::vector<End> ends;
};

// A track ends where INDEX 01 of the next one starts, so the loader writes that position into the
// record before. In PregapIndexChangesNothing only 04:00:00 arrives there, not 03:58:00 from INDEX
// 00 or 04:30:00 from INDEX 02. The first track has no record before it, so its own position is
// dropped.
const EndsCase kEndsCases[] = {
    {"OneTrack", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", {{0, 0, 0}}},
    {"FirstIndexIsDropped", "TRACK 01 AUDIO\nINDEX 01 01:02:03\n", {{0, 0, 0}}},
    {"TwoTracks", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 03:10:20\n",
     {{3, 10, 20}, {0, 0, 0}}},
    {"ThreeTracks",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 04:10:33\n"
     "TRACK 03 AUDIO\nINDEX 01 08:02:05\n",
     {{4, 10, 33}, {8, 2, 5}, {0, 0, 0}}},
    {"PregapIndexChangesNothing",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 03:58:00\nINDEX 01 04:00:00\n"
     "INDEX 02 04:30:00\n",
     {{4, 0, 0}, {0, 0, 0}}},
    {"SuccessorWithoutIndex01",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nTITLE x\n", {{0, 0, 0}, {0, 0, 0}}},
};

class TrackEnds : public Sheet, public ::testing::WithParamInterface<EndsCase> {};

TEST_P(TrackEnds, LandInTheRecordBefore) {
  ASSERT_EQ(Load(std::string(kHeader) + GetParam().tracks), cue::kCueLoaded);
  const CueSheet* s = cue::CurrentCueSheet();
  std::vector<End> ends;
  for (uint32_t i = 0; i < s->trackCount; ++i)
    ends.push_back({s->tracks[i].endMinutes, s->tracks[i].endSeconds, s->tracks[i].endFrames});
  EXPECT_EQ(ends, GetParam().ends);
}

INSTANTIATE_TEST_SUITE_P(Sheets, TrackEnds, ::testing::ValuesIn(kEndsCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct GrowthCase {
  int tracks;
  // The array starts with room for 20 and doubles as soon as it is full, not when the next track
  // arrives: 19 tracks leave 20, but 20 tracks already give 40. For 200 tracks it goes through 20,
  // 40, 80 and 160 to 320.
  uint32_t capacity;
};

class TrackArray : public Sheet, public ::testing::WithParamInterface<GrowthCase> {};

TEST_P(TrackArray, DoublesWhenFull) {
  ASSERT_EQ(Load(cue_test::SheetOfTracks(GetParam().tracks)), cue::kCueLoaded);
  const CueSheet* s = cue::CurrentCueSheet();
  EXPECT_EQ(s->trackCount, static_cast<uint32_t>(GetParam().tracks));
  EXPECT_EQ(s->capacity, GetParam().capacity);
  for (uint32_t i = 0; i < s->trackCount; ++i) {
    EXPECT_EQ(s->tracks[i].number, static_cast<int32_t>(i + 1));
    // SheetOfTracks starts each track one minute after the one before, so the record at i ends at
    // minute i + 1. The last has no successor and stays at 0.
    EXPECT_EQ(s->tracks[i].endMinutes, i + 1 < s->trackCount ? static_cast<int32_t>(i + 1) : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, TrackArray,
                         ::testing::Values(GrowthCase{19, 20}, GrowthCase{20, 40}, GrowthCase{25, 40},
                                           GrowthCase{40, 80}, GrowthCase{200, 320}),
                         [](const auto& p) { return std::to_string(p.param.tracks) + "Tracks"; });

// Keeps to the contract of realloc: a null result leaves the old block untouched and still owned
// by the caller, so the tracks stored so far remain valid.
void* FailingRealloc(void*, size_t) { return nullptr; }

// When the array cannot grow, the tracks that do not fit are dropped; the
// last stored track ends where the first dropped one starts.
TEST_F(Sheet, FailedGrowthKeepsTheTracksThatFit) {
  cue::SetTrackReallocator(FailingRealloc);
  ::testing::internal::CaptureStderr();
  // Running out of room is no load error: the result is still kCueLoaded, and the message appears
  // once although five tracks are dropped.
  ASSERT_EQ(Load(cue_test::SheetOfTracks(25)), cue::kCueLoaded);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Could not allocate memory for more tracks!\n");
  const CueSheet* s = cue::CurrentCueSheet();
  EXPECT_EQ(s->trackCount, 20u);
  EXPECT_EQ(s->capacity, 20u);
  EXPECT_EQ(s->tracks[19].number, 20);
  // Track 21 starts at 20:00:00 and its INDEX 01 still closes track 20. The starts of tracks 22 to
  // 25 must not overwrite that end.
  EXPECT_EQ(s->tracks[19].endMinutes, 20);
}

}  // namespace
