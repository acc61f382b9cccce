// Real sheets as rippers and players write them (copied byte for byte from
// the test data of other CUE tools, in the shared sample folder): each is
// read with the tracks it holds, where they start and end, which can be
// played, and the warnings; the broken ones name their fault. Those that
// keep to the strict grammar of the first reader give its ranges (the
// independent model of strict_sheet_model.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "tests/cue/strict_sheet_model.h"

namespace {

// Position counts the tracks of the sheet from 1, while number is what the TRACK line says; the
// two part in flacon_wrong_length_broken.cue, where position 2 holds TRACK 7. Blocks are taken at
// 44100 Hz. A finishBlock of -1 means that the range has no end of its own, and a startBlock of -1
// that the track has no place at all.
struct TrackCheck {
  int32_t position, number, startBlock, finishBlock;
  // Checked against an empty range.problem, so a track can have a proper range and still not be
  // playable, as the data tracks do.
  bool playable;
};

struct SampleCase {
  const char* file;
  size_t files;
  size_t tracks;
  std::vector<TrackCheck> checks;
  // Matched in any order against what the reader gave. Further messages go unnoticed unless this
  // list is empty, in which case the reader must give none.
  std::vector<std::string> messages;  // warnings and track problems, "LINE: what", each found
  bool strict = false;                // keeps to the strict grammar
};

// Where positions 1 and 2 are both checked, the finish of the first is the start of the second. In
// flacon_all_tags.cue that is block 2028600, which is 3450 CD frames of 588 blocks, or 46 seconds.
const SampleCase kSamples[] = {
    {"cuesheetnet_1252.cue", 1, 11, {{1, 1, 0, 17356584, true}, {2, 2, 17356584, 28372764, true}, {11, 11, 98800464, -1, true}}, {}},
    {"cuesheetnet_minimal_foobar_cr.cue", 1, 1, {{1, 1, 0, -1, true}}, {}},
    {"cuesheetnet_utf8_bom.cue", 1, 11, {{1, 1, 0, 17356584, true}, {2, 2, 17356584, 28372764, true}, {11, 11, 98800464, -1, true}}, {}},
    {"flacon_all_tags.cue", 1, 4, {{1, 1, 0, 2028600, true}, {2, 2, 2028600, 3754380, true}, {4, 4, 7103040, -1, true}}, {}},
    {"flacon_lower_case.cue", 1, 4, {{1, 1, 0, 2028600, true}, {2, 2, 2028600, 3754380, true}, {4, 4, 7103040, -1, true}}, {}},
    // One file per track, each gap at the end of the file before.
    {"flacon_multiple_wav_gaps_noncompliant.cue", 8, 8, {{1, 1, 0, -1, true}, {2, 2, 0, -1, true}, {8, 8, 0, -1, true}}, {}},
    {"flacon_ru_cp1251.cue", 1, 4, {{1, 1, 0, 9663780, true}, {2, 2, 9663780, 19649196, true}, {4, 4, 31970736, -1, true}}, {}},
    {"flacon_stonecold.cue", 1, 11, {{1, 1, 0, 9631440, true}, {2, 2, 9631440, 22732080, true}, {11, 11, 105757680, -1, true}}, {}, true},
    // Broken on purpose: a misspelt TRACK, lines run together, control
    // characters, unclosed quotes.
    {"flacon_wrong_length_broken.cue", 1, 8, {{1, 5, 0, 19580400, true}, {2, 7, 19580400, 25622100, true}, {8, 99, -1, -1, false}},
     {"6: unknown command TRASK (line ignored)", "7: the quote is not closed before the line end",
      "8: second INDEX 01 in TRACK 5 (this one counts)", "16: words after TITLE \"Sarabande\" ignored: J INDEX 1 12:57:00",
      "16: unusable character 0x10 dropped", "25: unknown command INDEX$01 (line ignored)",
      "25: unusable character 0x1A dropped", "29: unknown command INDEX!01 (line ignored)",
      "15: TRACK 9 has no INDEX 01", "23: TRACK 12 has no INDEX 01", "26: TRACK 99 has no INDEX 01"}},
    {"libcue_99_tracks.cue", 1, 99, {{1, 1, 0, 2785356, true}, {2, 2, 2785356, 12784296, true}, {99, 99, 74140920, -1, true}}, {}, true},
    {"pcsxredux_lowercase_keywords.cue", 1, 1, {{1, 1, 0, -1, false}}, {"2: TRACK 01 is a data track (mode2/2352), not audio"}},
    {"pcsxredux_mixed_case_keywords.cue", 1, 2, {{1, 1, 0, 441000, false}, {2, 2, 441000, -1, true}},
     {"3: TRACK 01 is a data track (Mode2/2352), not audio"}},
    {"pcsxredux_rem_crlf_tabs_no_newline.cue", 2, 2, {{1, 1, 0, -1, false}, {2, 2, 0, -1, true}},
     {"4: TRACK 01 is a data track (MODE2/2352), not audio"}},
    {"whipper_bloc.cue", 1, 13, {{1, 1, 0, 11553612, true}, {2, 2, 11553612, 21263256, true}, {13, 13, 121559004, -1, true}}, {}},
    {"whipper_breeders.cue", 1, 13, {{1, 1, 0, 5968788, true}, {2, 2, 5968788, 11397792, true}, {13, 13, 86777628, -1, true}}, {}, true},
    {"whipper_kings-single.cue", 1, 11, {{1, 1, 0, 10472868, true}, {2, 2, 10472868, 21339696, true}, {11, 11, 98112504, -1, true}}, {}, true},
    {"whipper_strokes-someday-eac.cue", 1, 1, {{1, 1, 0, -1, true}}, {}},
    {"whipper_surferrosa-eac-single.cue", 1, 21, {{1, 1, 0, 8094996, true}, {2, 2, 8094996, 13633956, true}, {21, 21, 136008516, -1, true}}, {}},
    {"xiph_bad002_catalog_long.cue", 1, 1, {{1, 1, 0, -1, true}},
     {"1: CATALOG 1234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890: a catalog number has 13 digits"}, true},
    {"xiph_bad114_isrc_invalid.cue", 1, 1, {{1, 1, 0, -1, true}},
     {"3: ISRC ABCD0123456Z: an ISRC has 12 characters (2 letters, 3 letters or digits, 7 digits)"}, true},
    {"xiph_good000.cue", 1, 1, {{1, 1, 0, -1, true}}, {}},
    {"xiph_good002_dos.cue", 1, 1, {{1, 1, 0, -1, true}}, {}},
    {"xiph_good004_dos_no_final_nl.cue", 1, 1, {{1, 1, 0, -1, true}}, {}},
};

std::string SampleDir() {
#ifdef APE_CUE_SAMPLES_DIR
  return APE_CUE_SAMPLES_DIR;
#else
  return "";
#endif
}

// The fixture holds no state of its own; it passes one SampleCase to each test instance.
class Samples : public ::testing::TestWithParam<SampleCase> {};

TEST_P(Samples, ReadWithTheirTracksAndFaults) {
  const SampleCase& c = GetParam();
  const std::string path = SampleDir() + "/" + c.file;
  // A sheet that is not there skips the test instead of failing it, so a run without the sample
  // folder still ends without errors.
  if (SampleDir().empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no sample sheets at " << SampleDir();
  // Held to the end of the test: the sheet slot belongs to the whole process, and the pointer and
  // references taken below lead into it.
  auto lock = cue::LockCueSheets();
  cue::CueLoadOptions quiet;
  quiet.report = false;
  // An ASSERT, because everything after it dereferences the loaded sheet.
  ASSERT_EQ(cue::LoadCueSheet(path.c_str(), nullptr, quiet), cue::kCueLoaded);
  const cue::CueSheet* sheet = cue::CurrentCueSheet();
  const cue::CueDocument& d = *sheet->document;
  EXPECT_EQ(d.files.size(), c.files);
  EXPECT_EQ(sheet->trackCount, c.tracks);
  for (const TrackCheck& check : c.checks) {
    SCOPED_TRACE("position " + std::to_string(check.position));
    cue::CueTrackRange range;
    // The range is asked for by position, not by TRACK number; position 8 of the broken sheet is
    // TRACK 99.
    cue::FillCueTrackRange(*sheet, check.position, &range);
    EXPECT_EQ(sheet->tracks[check.position - 1].number, check.number);
    EXPECT_EQ(range.StartBlock(44100), check.startBlock);
    EXPECT_EQ(range.FinishBlock(44100), check.finishBlock);
    // Streaming the problem makes a failure show why the reader thinks the track cannot be played.
    EXPECT_EQ(range.problem.empty(), check.playable) << range.problem;
  }
  // Binary mode hands the model the same bytes as on disk. Text mode on Windows would turn CR LF
  // into LF and could stop at a 0x1A byte, which one of the samples contains.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const strict_model::Sheet model = strict_model::Load(bytes, path);
  // The reader's own strict flag has to agree twice: with the model, which judges the raw bytes
  // afresh, and with the table, so that a mistake shared by reader and model still shows.
  EXPECT_EQ(d.strict, model.accepted);
  EXPECT_EQ(d.strict, c.strict);
  // Goes through all positions, not just those in checks, so libcue_99_tracks.cue has 99 ranges
  // compared. The loop does not run for a sheet the model rejects, since there is then nothing to
  // compare with.
  for (int32_t n = 1; model.accepted && n <= static_cast<int32_t>(sheet->trackCount); ++n) {
    cue::CueTrackRange range;
    cue::FillCueTrackRange(*sheet, n, &range);
    const strict_model::Opened theirs = strict_model::Open(model, path, std::to_string(n).c_str());
    EXPECT_EQ(range.StartBlock(44100), theirs.startBlock) << n;
    EXPECT_EQ(range.FinishBlock(44100), theirs.finishBlock) << n;
  }
  // Sheet warnings and track problems are kept in different places of the document; both are
  // brought into the "LINE: what" form of the table and gathered in one list.
  std::vector<std::string> messages;
  for (const cue::CueDiagnostic& w : d.warnings) messages.push_back(std::to_string(w.line) + ": " + w.message);
  for (const cue::CueTrackEntry& t : d.tracks)
    if (!t.problem.empty()) messages.push_back(std::to_string(t.problemLine) + ": " + t.problem);
  for (const std::string& message : c.messages)
    EXPECT_NE(std::find(messages.begin(), messages.end(), message), messages.end()) << message;
  if (c.messages.empty()) {
    // messages[0] is evaluated only when the expectation fails, and then the list has at least one
    // entry.
    EXPECT_TRUE(messages.empty()) << messages[0];
  }
  // Comes last because sheet and d must not be used once the sheet is freed.
  cue::FreeCueSheet();
}

// GoogleTest allows only letters, digits and underscores in these names, so
// whipper_kings-single.cue becomes whipper_kings_single_cue. Two samples whose names differ in
// punctuation alone would collide.
INSTANTIATE_TEST_SUITE_P(Real, Samples, ::testing::ValuesIn(kSamples), [](const auto& p) {
  std::string name = p.param.file;
  for (char& ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// The one sample the reader refuses names its line and word.
TEST(Samples, TrackWithoutTypeIsRefused) {
  const std::string path = SampleDir() + "/xiph_bad139_track_missing_type.cue";
  if (SampleDir().empty() || !std::filesystem::exists(path)) GTEST_SKIP() << "no sample sheets at " << SampleDir();
  cue::CueLoadOptions quiet;
  quiet.report = false;
  cue::CueLoadError error;
  // Unlike the test above, this one passes an error record, since the line and the message are
  // what it checks.
  EXPECT_EQ(cue::LoadCueSheet(path.c_str(), &error, quiet), cue::kCueSyntaxError);
  EXPECT_EQ(error.line, 2);
  EXPECT_STREQ(error.message, "TRACK 01 has no type (such as AUDIO)");
  cue::FreeCueSheet();
}

}  // namespace
