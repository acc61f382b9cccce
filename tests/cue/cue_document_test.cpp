// What the reader makes of the sheets rippers write: encodings and line
// ends, texts, several FILE lines and where each track starts and ends, the
// tracks that cannot be played, and the warnings.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cue/reader/cue_document.h"
#include "cue/cue_track.h"

namespace {

using cue::CueDocument;
using cue::CueEncoding;

CueDocument Read(const std::string& bytes, bool embedded = false) {
  return cue::ReadCueDocument(bytes, "album.cue", embedded);
}

std::string Utf16(const std::u16string& text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

struct EncodingCase {
  const char* name;
  std::string bytes;
  CueEncoding encoding;
  std::string title;  // as UTF-8
};

const char kRest[] = "FILE \"a.ape\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n";

const EncodingCase kEncodingCases[] = {
    {"Ascii", std::string("TITLE \"Plain\"\n") + kRest, CueEncoding::kUtf8, "Plain"},
    {"Utf8", std::string("TITLE \"Bj\xc3\xb6rk\"\n") + kRest, CueEncoding::kUtf8, "Bj\xc3\xb6rk"},
    {"Utf8WithBom", std::string("\xEF\xBB\xBFTITLE \"Wond\xe2\x80\x99ring\"\n") + kRest, CueEncoding::kUtf8Bom,
     "Wond\xe2\x80\x99ring"},
    // Not UTF-8: Windows-1252, where 0x92 is a right quote.
    {"AnsiCodePage", std::string("TITLE \"Wond\x92ring caf\xe9\"\n") + kRest, CueEncoding::kAnsi,
     "Wond\xe2\x80\x99ring caf\xc3\xa9"},
    {"BomBeforeAnsi", std::string("\xEF\xBB\xBFTITLE \"caf\xe9\"\n") + kRest, CueEncoding::kAnsi, "caf\xc3\xa9"},
    {"Utf16LittleEndian",
     Utf16(u"TITLE \"Bj\u00f6rk \U0001F3B5\"\r\nFILE \"a.ape\" WAVE\r\nTRACK 01 AUDIO\r\nINDEX 01 00:00:00\r\n",
           false),
     CueEncoding::kUtf16Le, "Bj\xc3\xb6rk \xf0\x9f\x8e\xb5"},
    {"Utf16BigEndian", Utf16(u"TITLE \"\u0410\u043b\u044c\u0431\u043e\u043c\"\nFILE a.ape WAVE\nTRACK 1 AUDIO\nINDEX 1 0:0:0\n", true),
     CueEncoding::kUtf16Be, "\xd0\x90\xd0\xbb\xd1\x8c\xd0\xb1\xd0\xbe\xd0\xbc"},
};

class Encoding : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(Encoding, TextsComeOutAsUtf8) {
  const CueDocument d = Read(GetParam().bytes);
  ASSERT_FALSE(d.refused) << d.error.message;
  EXPECT_EQ(d.encoding, GetParam().encoding);
  EXPECT_EQ(d.Utf8(d.title), GetParam().title);
  ASSERT_EQ(d.tracks.size(), 1u);
  EXPECT_EQ(d.files.at(0).name, "a.ape");
  EXPECT_TRUE(d.warnings.empty()) << d.warnings[0].message;
}

INSTANTIATE_TEST_SUITE_P(Reader, Encoding, ::testing::ValuesIn(kEncodingCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Texts: quoted, or bare words joined; whole, however long; at disc and
// track level; REM lines as a name and a value.
TEST(Reader, KeepsEveryTextWhole) {
  const std::string longName(300, 'n');
  const CueDocument d = Read(
      "REM GENRE \"Modern Rock\"\nREM DATE 2011\nCATALOG \"1234567890123\"\nPERFORMER Two  Words\n"
      "SONGWRITER \"Writer\"\nCDTEXTFILE \"LONG FILENAME.CDT\"\nTITLE Album\n"
      "FILE \"" + longName + ".wav\" WAVE\n"
      "TRACK 01 AUDIO\n  FLAGS 4CH PRE\n  ISRC ABCDE1234561\n  TITLE \"Song \\ One\"\n  COMPOSER Someone\n"
      "  ARRANGER \"Arr\"\n  MESSAGE \"Note\"\n  REM COMPOSER x y\n  PREGAP 00:02:00\n  POSTGAP 00:01:00\n"
      "  INDEX 01 00:00:00\n");
  ASSERT_FALSE(d.refused) << d.error.message;
  EXPECT_EQ(d.remarks, (cue::CueRemarks{{"GENRE", "Modern Rock"}, {"DATE", "2011"}}));
  EXPECT_EQ(d.catalog, "1234567890123");
  EXPECT_EQ(d.performer, "Two Words");
  EXPECT_EQ(d.songwriter, "Writer");
  EXPECT_EQ(d.cdTextFile, "LONG FILENAME.CDT");
  EXPECT_EQ(d.title, "Album");
  EXPECT_EQ(d.files.at(0).name, longName + ".wav");
  const cue::CueTrackEntry& t = d.tracks.at(0);
  EXPECT_EQ(t.flags, (std::vector<std::string>{"4CH", "PRE"}));
  EXPECT_EQ(t.isrc, "ABCDE1234561");
  EXPECT_EQ(t.title, "Song \\ One");
  EXPECT_EQ(t.composer, "Someone");
  EXPECT_EQ(t.arranger, "Arr");
  EXPECT_EQ(t.message, "Note");
  EXPECT_EQ(t.remarks, (cue::CueRemarks{{"COMPOSER", "x y"}}));
  EXPECT_TRUE(t.hasPregap && t.hasPostgap);
  EXPECT_EQ(t.pregap.seconds, 2);
  EXPECT_EQ(t.postgap.seconds, 1);
  EXPECT_TRUE(d.warnings.empty()) << d.warnings[0].message;
}

// Where each track lies: its file (the FILE in force at its INDEX 01), its
// first block (block 0 for the first track of the file, with or without an
// INDEX 01) and its end (the next track's INDEX 01 in the same file, else
// the end of the file: -1).
struct LayoutCase {
  const char* name;
  std::string sheet;
  bool embedded;
  struct Track {
    int32_t file;
    int32_t startBlock;
    int32_t finishBlock;
    bool playable;
  };
  std::vector<Track> tracks;
};

constexpr int32_t kSecond = 44100;
constexpr int32_t kFrame = 588;

const LayoutCase kLayoutCases[] = {
    {"OneFileWithGaps",
     "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:33\nTRACK 02 AUDIO\nINDEX 00 00:02:00\nINDEX 01 00:02:40\n"
     "TRACK 03 AUDIO\nINDEX 01 00:05:00\nINDEX 02 00:06:00\n",
     false,
     {{0, 0, 2 * kSecond + 40 * kFrame, true}, {0, 2 * kSecond + 40 * kFrame, 5 * kSecond, true}, {0, 5 * kSecond, -1, true}}},
    // The gap before a file's first track (INDEX 00 in the file before) is
    // the end of the track before.
    {"FilePerTrackGapsAtTheEnds",
     "FILE \"1.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:05:00\n"
     "FILE \"2.wav\" WAVE\nINDEX 01 00:00:00\nTRACK 03 AUDIO\nINDEX 00 00:03:00\nFILE \"3.wav\" WAVE\nINDEX 01 00:00:00\n",
     false,
     {{0, 0, -1, true}, {1, 0, -1, true}, {2, 0, -1, true}}},
    // A pregap at the start of a file belongs to its first track.
    {"FilePerTrackGapsAtTheStarts",
     "FILE \"1.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"2.wav\" WAVE\nTRACK 02 AUDIO\n"
     "INDEX 00 00:00:00\nINDEX 01 00:02:00\nTRACK 03 AUDIO\nINDEX 01 00:04:00\n",
     false,
     {{0, 0, -1, true}, {1, 0, 4 * kSecond, true}, {1, 4 * kSecond, -1, true}}},
    // Each FILE line is a file of its own, even under the same name.
    {"RepeatedFileName",
     "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"a.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
     false,
     {{0, 0, -1, true}, {1, 0, -1, true}}},
    // A data track is listed; its INDEX 01 still ends the track before.
    {"DataTracks",
     "FILE \"a.bin\" BINARY\nTRACK 01 MODE1/2352\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:01:00\n"
     "INDEX 01 00:03:00\nTRACK 03 CDG\nINDEX 01 00:05:00\n",
     false,
     {{0, 0, 3 * kSecond, false}, {0, 3 * kSecond, 5 * kSecond, true}, {0, 5 * kSecond, -1, false}}},
    // A track without INDEX 01 cannot be played; the track before runs to
    // the end of the file.
    {"TrackWithoutIndex01",
     "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 00:01:00\n"
     "TRACK 03 AUDIO\nINDEX 01 00:05:00\n",
     false,
     {{0, 0, -1, true}, {0, -1, -1, false}, {0, 5 * kSecond, -1, true}}},
    // The first track of a file starts at its start without an INDEX 01 too.
    {"FirstTrackWithoutIndex01",
     "FILE \"1.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n"
     "FILE \"2.wav\" WAVE\nTRACK 03 AUDIO\nTRACK 04 AUDIO\nINDEX 01 00:01:00\n",
     false,
     {{0, 0, 2 * kSecond, true}, {0, 2 * kSecond, -1, true}, {1, 0, kSecond, true}, {1, kSecond, -1, true}}},
    // Positions that do not rise: the track they empty, alone.
    {"PositionsNotRising",
     "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:03:00\n"
     "TRACK 03 AUDIO\nINDEX 01 00:02:00\nTRACK 04 AUDIO\nINDEX 01 00:02:00\nTRACK 05 AUDIO\nINDEX 01 00:04:00\n",
     false,
     {{0, 0, 3 * kSecond, true}, {0, 3 * kSecond, 2 * kSecond, false}, {0, 2 * kSecond, 2 * kSecond, false},
      {0, 2 * kSecond, 4 * kSecond, true}, {0, 4 * kSecond, -1, true}}},
    {"TracksBeforeAnyFile", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", false,
     {{-1, 0, kSecond, false}, {-1, kSecond, -1, false}}},
    // In an APE file's tag every FILE line stands for the file itself, and
    // none is needed.
    {"EmbeddedSheetIsOneFile",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"other.wav\" WAVE\nTRACK 02 AUDIO\nINDEX 01 00:01:00\n", true,
     {{0, 0, kSecond, true}, {0, kSecond, -1, true}}},
};

class Layout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(Layout, TracksLieWhereTheirIndexesSay) {
  const LayoutCase& c = GetParam();
  const CueDocument d = Read(c.sheet, c.embedded);
  ASSERT_FALSE(d.refused) << d.error.message;
  ASSERT_EQ(d.tracks.size(), c.tracks.size());
  for (size_t i = 0; i < c.tracks.size(); ++i) {
    SCOPED_TRACE("track " + std::to_string(i + 1));
    cue::CueTrackRange range;
    cue::FillCueTrackRange(d, static_cast<uint32_t>(d.tracks.size()), static_cast<int32_t>(i + 1), &range);
    EXPECT_EQ(range.fileIndex, c.tracks[i].file);
    EXPECT_EQ(range.StartBlock(44100), c.tracks[i].startBlock);
    EXPECT_EQ(range.FinishBlock(44100), c.tracks[i].finishBlock);
    EXPECT_EQ(range.problem.empty(), c.tracks[i].playable) << range.problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, Layout, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Why a track cannot be played, with the line of its TRACK.
TEST(Reader, ProblemsNameTheTrackAndItsLine) {
  const CueDocument d = Read(
      "TRACK 01 AUDIO\nINDEX 01 00:00:00\nFILE \"a.bin\" BINARY\nTRACK 02 MODE2/2352\nINDEX 01 00:00:00\n"
      "TRACK 03 AUDIO\nINDEX 00 00:01:00\n");
  ASSERT_FALSE(d.refused) << d.error.message;
  ASSERT_EQ(d.tracks.size(), 3u);
  cue::CueTrackRange range;
  const char* expected[] = {"album.cue:1: TRACK 01 comes before any FILE line",
                            "album.cue:4: TRACK 02 is a data track (MODE2/2352), not audio",
                            "album.cue:6: TRACK 03 has no INDEX 01"};
  for (int32_t n = 1; n <= 3; ++n) {
    cue::FillCueTrackRange(d, 3, n, &range);
    EXPECT_EQ(range.problem, expected[n - 1]);
  }
}

struct WarningCase {
  const char* name;
  std::string lines;  // between the FILE line and the track
  std::string warning;
};

const WarningCase kWarningCases[] = {
    {"UnknownCommand", "TRASK 6 AUDIO", "unknown command TRASK (line ignored)"},
    {"WordsAfterQuotedText", "TITLE \"Sarabande\" J INDEX", "words after TITLE \"Sarabande\" ignored: J INDEX"},
    {"UnclosedQuote", "TITLE \"open", "the quote is not closed before the line end"},
    {"ControlCharacter", "TITLE a\x1a" "b", "unusable character 0x1A dropped"},
    {"FileWithoutType", "FILE \"b.wav\"", "FILE \"b.wav\" has no type (such as WAVE)"},
    {"FileWithoutTrack", "FILE \"b.wav\" WAVE", "FILE \"a.wav\" holds no track"},
    {"CatalogNotThirteenDigits", "CATALOG 12345", "CATALOG 12345: a catalog number has 13 digits"},
    {"TrackLevelLineBeforeAnyTrack", "FLAGS DCP", "FLAGS before any TRACK line (ignored)"},
    {"LowerCaseKeywordItCannotBe", "file", "file has no file name (line ignored)"},
    {"TrackNumbersShouldRise", "TRACK 05 AUDIO\nINDEX 01 00:00:00", "TRACK 01 after TRACK 05: track numbers should rise"},
};

class Warnings : public ::testing::TestWithParam<WarningCase> {};

TEST_P(Warnings, NameTheLineAndGoOn) {
  const WarningCase& c = GetParam();
  const CueDocument d = Read("FILE \"a.wav\" WAVE\n" + c.lines + "\nTRACK 01 AUDIO\nINDEX 01 00:00:01\n");
  ASSERT_FALSE(d.refused) << d.error.message;
  bool found = false;
  for (const cue::CueDiagnostic& w : d.warnings) found = found || d.Where(w) == "album.cue:" + std::to_string(w.line) + ": " + c.warning;
  EXPECT_TRUE(found) << (d.warnings.empty() ? std::string("no warning") : d.Where(d.warnings[0]));
}

INSTANTIATE_TEST_SUITE_P(Reader, Warnings, ::testing::ValuesIn(kWarningCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Lines as the strict grammar reads them: in a sheet that keeps to it,
// every line whose meaning to us would differ only by characters it drops
// (with a warning); in any sheet, a line we would refuse that it reads.
// No-break spaces are blanks; FILE in another case needs a name and type.
struct LineCase {
  const char* name;
  std::string sheet;
  std::vector<std::pair<int32_t, int32_t>> index01;  // per track: its INDEX 01 in seconds (-1: none), audio (0/1)
  std::vector<std::string> files;                    // the FILE names read
  std::string warning;                               // one of the warnings ("" : none at all)
  bool strict;
};

const LineCase kLineCases[] = {
    {"StrayCharactersInAStrictSheet",
     "FILE \"a.wav\" WAVE\nTRACK 01. AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO;\n-INDEX 01 00:10:00;\n",
     {{0, 1}, {10, 1}}, {"a.wav"}, "5: read as INDEX 01 00:10:00 (characters around its words are not part of them)",
     true},
    // Not strict (a number among words): a line we would refuse is read the
    // strict way; one we read otherwise keeps our reading.
    {"StrayCharactersInAnotherSheet",
     "REM DATE 1999\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00;\nTRACK 02 AUDIO;\nINDEX 01 00:10:00\n"
     "TRACK 03 AUDIO\n-INDEX 01 00:20:00\n",
     {{0, 1}, {10, 0}, {-1, 1}}, {"a.wav"}, "4: read as INDEX 01 00:00:00 (characters around its words are not part of them)",
     false},
    {"NoBreakSpacesUtf8", "REM DATE 1999\nFILE \"a.wav\" WAVE\n\xC2\xA0TRACK 01 AUDIO\n\xC2\xA0\xC2\xA0INDEX 01 00:00:00\n",
     {{0, 1}}, {"a.wav"}, "", false},
    {"NoBreakSpacesAnsi", "TITLE \"caf\xE9\"\nFILE \"a.wav\" WAVE\n\xA0TRACK 01 AUDIO\n\xA0\xA0INDEX 01 00:00:00\n", {{0, 1}},
     {"a.wav"}, "", true},
    {"FileRemarks",
     "FILE \"a.wav\" WAVE\nFile created by EAC\nTRACK 01 AUDIO\nFile copied from CD\nINDEX 01 00:00:00\n", {{0, 1}},
     {"a.wav"}, "2: File created by EAC: not a FILE line (no quoted name and type) (line ignored)", true},
    // The strict grammar took these for remarks (and found no FILE line).
    {"FileLinesInOtherCases",
     "File \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nfile b.flac FLAC\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n",
     {{0, 1}, {0, 1}}, {"a.wav", "b.flac"}, "", true},
};

class Lines : public ::testing::TestWithParam<LineCase> {};

TEST_P(Lines, ReadAsTheStrictGrammarWhereItMatters) {
  const LineCase& c = GetParam();
  const CueDocument d = Read(c.sheet);
  ASSERT_FALSE(d.refused) << d.Where(d.error);
  EXPECT_EQ(d.strict, c.strict);
  ASSERT_EQ(d.tracks.size(), c.index01.size());
  for (size_t i = 0; i < d.tracks.size(); ++i) {
    const cue::CueTrackEntry& t = d.tracks[i];
    const int32_t seconds = t.index01 < 0 ? -1 : t.indexes[static_cast<size_t>(t.index01)].position.seconds;
    EXPECT_EQ(seconds, c.index01[i].first) << "track " << i + 1;
    EXPECT_EQ(t.audio, c.index01[i].second == 1) << "track " << i + 1;
  }
  std::vector<std::string> files;
  for (const cue::CueFileEntry& f : d.files) files.push_back(f.name);
  EXPECT_EQ(files, c.files);
  std::vector<std::string> warnings;
  for (const cue::CueDiagnostic& w : d.warnings) warnings.push_back(std::to_string(w.line) + ": " + w.message);
  if (c.warning.empty()) {
    EXPECT_TRUE(warnings.empty()) << warnings[0];
  } else {
    EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.warning), warnings.end())
        << (warnings.empty() ? "no warning" : warnings[0]);
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, Lines, ::testing::ValuesIn(kLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// A sheet with a UTF-16 byte-order mark is read as UTF-16 and never as the
// strict grammar reads its bytes, whose lines are not the text's lines: an
// 8-bit sheet after the mark is no sheet, even though its bytes keep to the
// grammar (a mix of both found by fuzzing was read with the one's lines and
// the other's readings).
TEST(Reader, AUtf16SheetIsNeverReadTheStrictWay) {
  const std::string plain = "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  ASSERT_TRUE(Read(plain).strict);
  for (const bool bigEndian : {false, true}) {
    SCOPED_TRACE(bigEndian);
    const CueDocument utf16 = Read(Utf16(u"FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", bigEndian));
    EXPECT_FALSE(utf16.strict);
    ASSERT_EQ(utf16.tracks.size(), 1u);
    EXPECT_EQ(utf16.tracks.at(0).index01, 0);
    const CueDocument mixed = Read((bigEndian ? "\xFE\xFF" : "\xFF\xFE") + plain);
    EXPECT_FALSE(mixed.strict);
    EXPECT_TRUE(mixed.refused);
  }
}

// A lone CR: a line end in sheets of other shapes, but inside quotes part of
// the text in a strict sheet, whose lines only LF ends.
TEST(Reader, ALoneCarriageReturnEndsLinesOfOtherSheetsOnly) {
  const CueDocument strict = Read("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"a\rb\"\nINDEX 01 00:00:00\n");
  EXPECT_TRUE(strict.strict);
  EXPECT_EQ(strict.tracks.at(0).title, "a\rb");
  const CueDocument other = Read("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nTITLE \"a\rb\"\nINDEX 01 00:00:00");
  EXPECT_FALSE(other.strict);
  EXPECT_EQ(other.tracks.at(0).title, "a");
  const CueDocument mac = Read("FILE \"a.wav\" WAVE\rTRACK 01 AUDIO\rINDEX 01 00:00:00\r");
  EXPECT_EQ(mac.tracks.size(), 1u);
  EXPECT_EQ(mac.tracks.at(0).index01, 0);
}

// Track-level details that rippers write in odd ways.
TEST(Reader, IndexLinesInTheirOddForms) {
  const CueDocument d = Read(
      "FILE a WAVE\nTRACK 01 AUDIO\nINDEX 01 0:0:0\nTRACK 02 AUDIO\nINDEX 01 00 : 32 : 15\nTRACK 03 AUDIO\n"
      "INDEX 01 99999\nINDEX 01 01:00:00\nINDEX 150 02:00:00\nTRACK 99999999999 AUDIO\nINDEX 1 2:0:0\n");
  ASSERT_FALSE(d.refused) << d.error.message;
  ASSERT_EQ(d.tracks.size(), 4u);
  const cue::CuePosition spaced = d.tracks[1].indexes.at(0).position;
  EXPECT_EQ(spaced.seconds, 32);
  EXPECT_EQ(spaced.frames, 15);
  // A bare count of CD frames, and the later of two INDEX 01 counts.
  EXPECT_EQ(d.tracks[2].indexes.at(0).position.minutes, 22);
  EXPECT_EQ(d.tracks[2].index01, 1);
  EXPECT_EQ(d.tracks[2].indexes.size(), 2u);  // INDEX 150 is ignored
  EXPECT_EQ(d.tracks[3].number, INT32_MAX);
}

}  // namespace
