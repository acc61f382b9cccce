// CUE sheets through the public C API: where each track plays at the
// audio's own rate, the tracks that cannot play and why, refusals, and the
// sheet of a decoder's tag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ape/ape.hpp"
#include "tests/api/api_test_support.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

const char kSheet[] =
    "PERFORMER \"The Band\"\n"
    "TITLE \"The Album\"\n"
    "CATALOG 1234567890123\n"
    "FILE \"album.wav\" WAVE\n"
    "  TRACK 01 AUDIO\n"
    "    TITLE \"Intro\"\n"
    "    ISRC 000000000000\n"
    "    INDEX 00 00:00:00\n"
    "    INDEX 01 00:00:32\n"
    "  TRACK 02 AUDIO\n"
    "    TITLE \"Song\"\n"
    "    PERFORMER \"Singer\"\n"
    "    SONGWRITER \"Writer\"\n"
    "    COMPOSER \"Composer\"\n"
    "    ISRC USABC1234567\n"
    "    INDEX 00 00:01:00\n"
    "    INDEX 01 00:01:10\n"
    "  TRACK 03 MODE1/2352\n"
    "    INDEX 01 00:02:00\n"
    "  TRACK 04 AUDIO\n"
    "    INDEX 01 00:02:50\n";

// Sizes the vector from the track count and has each entry filled in place. EXPECT is used because
// the ASSERT macros return without a value and cannot stand in a function that has a result; the
// loop therefore goes on after a failed entry.
std::vector<ape_cue_track> Tracks(const ape_cuesheet* sheet) {
  std::vector<ape_cue_track> tracks(ape_cuesheet_track_count(sheet));
  for (size_t i = 0; i < tracks.size(); ++i) EXPECT_EQ(APE_OK, ape_cuesheet_get_track(sheet, i, &tracks[i]));
  return tracks;
}

// Copies the texts into strings, so the result stays valid after the sheet is freed. The index
// just past the last warning must give null, which is checked on every call, also for a sheet
// without warnings (index 0).
std::vector<std::string> Warnings(const ape_cuesheet* sheet) {
  std::vector<std::string> warnings;
  for (size_t i = 0; i < ape_cuesheet_warning_count(sheet); ++i) warnings.push_back(ape_cuesheet_warning(sheet, i));
  EXPECT_EQ(nullptr, ape_cuesheet_warning(sheet, warnings.size()));
  return warnings;
}

// The parameter is the sample rate in Hz. It has to be a multiple of 75, or the blocks per CD
// frame worked out in the test would be rounded down.
class AtRate : public ::testing::TestWithParam<uint32_t> {};

// Positions are CD frames (75 a second) of the audio's own rate: 588 blocks
// a frame at 44.1 kHz, 640 at 48 kHz, 1280 at 96 kHz. The first track plays
// from block 0 (its INDEX 00 audio is its own), every other one from its
// INDEX 01 up to the next INDEX 01, the last one to the end.
TEST_P(AtRate, TracksPlayWhereTheirIndexesLie) {
  const uint32_t rate = GetParam();
  const uint64_t perFrame = rate / 75;
  // Four seconds are 300 CD frames, so the last INDEX 01 of the sheet (00:02:50, frame 200) still
  // lies inside the audio and no track is cut.
  const uint64_t total = 4 * uint64_t{rate};
  // Starts at 1 so that the check for APE_OK below shows that a successful parse stores its status
  // too.
  int error = 1;
  ape_cuesheet* sheet = ape_cuesheet_parse(kSheet, std::strlen(kSheet), rate, total, &error);
  ASSERT_NE(nullptr, sheet) << ape_last_error_detail();
  EXPECT_EQ(APE_OK, error);

  ape_cue_disc disc;
  ASSERT_EQ(APE_OK, ape_cuesheet_get_disc(sheet, &disc));
  EXPECT_STREQ("The Album", disc.title);
  EXPECT_STREQ("The Band", disc.performer);
  EXPECT_STREQ("1234567890123", disc.catalog);

  const std::vector<ape_cue_track> t = Tracks(sheet);
  ASSERT_EQ(4u, t.size());
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(i + 1, t[i].position);
    EXPECT_EQ(i + 1, t[i].number);
  }
  // The line of a track is that of its TRACK line, counted from 1 over the whole sheet.
  EXPECT_EQ(5u, t[0].line);

  EXPECT_TRUE(t[0].playable);
  EXPECT_EQ(0u, t[0].start_block);
  // The block of INDEX 01 is signed, since -1 stands for a track without one, hence the cast. At
  // 44.1 kHz it is 32 * 588 = 18816 here, while the track itself starts at 0.
  EXPECT_EQ(32 * perFrame, static_cast<uint64_t>(t[0].index01_block));
  // INDEX 01 of track 2 is 00:01:10, which is 75 + 10 = 85 CD frames. The gap from its INDEX 00 at
  // frame 75 therefore belongs to track 1.
  EXPECT_EQ(85 * perFrame, t[0].end_block);
  EXPECT_STREQ("Intro", t[0].title);
  // The disc's performer is not handed down: a track without its own PERFORMER line reports an
  // empty text.
  EXPECT_STREQ("", t[0].performer);
  EXPECT_STREQ("", t[0].isrc) << "twelve zeros are no ISRC";
  EXPECT_STREQ("", t[0].problem);

  EXPECT_TRUE(t[1].playable);
  EXPECT_EQ(85 * perFrame, t[1].start_block);
  EXPECT_EQ(150 * perFrame, t[1].end_block) << "the next track's INDEX 01 ends it, data track or not";
  EXPECT_STREQ("Song", t[1].title);
  EXPECT_STREQ("Singer", t[1].performer);
  EXPECT_STREQ("Writer", t[1].songwriter);
  EXPECT_STREQ("Composer", t[1].composer);
  EXPECT_STREQ("USABC1234567", t[1].isrc);

  EXPECT_EQ(APE_CUE_DATA, t[2].type);
  EXPECT_FALSE(t[2].playable);
  // A track that cannot play has both of its bounds at 0, so it spans no blocks even though its
  // INDEX 01 is known and ends track 2.
  EXPECT_EQ(0u, t[2].start_block);
  EXPECT_EQ(0u, t[2].end_block);
  EXPECT_STREQ("line 18: TRACK 03 is a data track (MODE1/2352), not audio", t[2].problem);

  EXPECT_EQ(APE_CUE_AUDIO, t[3].type);
  EXPECT_TRUE(t[3].playable);
  EXPECT_EQ(200 * perFrame, t[3].start_block);
  EXPECT_EQ(total, t[3].end_block);
  // Neither the data track nor the ISRC of zeros counts as a warning; the first is told in the
  // track's own problem text.
  EXPECT_TRUE(Warnings(sheet).empty());

  ape_cue_track past;
  // With 4 tracks the valid indexes are 0 to 3, so 4 is the first one refused.
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_cuesheet_get_track(sheet, 4, &past));
  ape_cuesheet_free(sheet);
}

INSTANTIATE_TEST_SUITE_P(CueSheet, AtRate, ::testing::Values(44100u, 48000u, 96000u));

// Audio shorter than the sheet: a track that ends after the audio plays to
// its end (with a warning naming the line that ends it); one that starts at
// or after the end cannot play.
TEST(CueSheet, AudioShorterThanTheSheet) {
  const uint64_t total = 90000;  // 48 kHz: track 2 is 54400 .. 96000, track 4 starts at 128000
  ape_cuesheet* sheet = ape_cuesheet_parse(kSheet, std::strlen(kSheet), 48000, total, nullptr);
  ASSERT_NE(nullptr, sheet) << ape_last_error_detail();
  const std::vector<ape_cue_track> t = Tracks(sheet);
  ASSERT_EQ(4u, t.size());
  EXPECT_TRUE(t[1].playable);
  EXPECT_EQ(54400u, t[1].start_block);
  // The end is cut from 96000 to 90000, and the track stays playable because its start at 54400 is
  // still inside the audio.
  EXPECT_EQ(total, t[1].end_block);
  EXPECT_FALSE(t[3].playable);
  EXPECT_EQ(0u, t[3].end_block);
  EXPECT_EQ(std::string("line 21: the track starts at or after the end of the audio (the sheet does not fit its audio)"),
            t[3].problem);
  EXPECT_EQ(std::vector<std::string>{"line 19: TRACK 02 ends after the end of the audio (it plays to the end)"},
            Warnings(sheet));
  ape_cuesheet_free(sheet);
}

// What keeps a single track from playing is told with the line to blame;
// the sheet and its other tracks are still read, and lines the reader
// ignores are warnings.
TEST(CueSheet, TracksThatCannotPlaySayWhy) {
  // Each track from the second on fails for a reason of its own. The messages count lines from 1,
  // so the order of these lines is part of what is tested.
  const std::string text =
      "FILE \"a.wav\" WAVE\n"
      "TRACK 01 AUDIO\n"
      "INDEX 01 00:00:00\n"
      "TRACK 02 AUDIO\n"
      "INDEX 00 00:01:00\n"
      "TRACK 03 AUDIO\n"
      "INDEX 01 00:02:00\n"
      "TRACK 04 AUDIO\n"
      "INDEX 01 00:01:00\n"
      "TRACK 05 AUDIO\n"
      "INDEX 01 99999:00:00\n"
      "FOO bar\n";
  ape_cuesheet* sheet = ape_cuesheet_parse(text.data(), text.size(), 44100, 10 * 44100, nullptr);
  ASSERT_NE(nullptr, sheet) << ape_last_error_detail();
  const std::vector<ape_cue_track> t = Tracks(sheet);
  ASSERT_EQ(5u, t.size());
  EXPECT_TRUE(t[0].playable);
  EXPECT_EQ(0u, t[0].start_block);
  // INDEX 00 alone gives a track no start; the missing INDEX 01 shows as -1, since 0 is a real
  // position.
  EXPECT_EQ(-1, t[1].index01_block);
  EXPECT_STREQ("line 4: TRACK 02 has no INDEX 01", t[1].problem);
  // Track 3 starts at CD frame 150 and the next INDEX 01 is at frame 75, so its end would come
  // before its start. Track 3 takes the blame, not track 4.
  EXPECT_STREQ("line 9: TRACK 03 holds no audio: INDEX 01 00:01:00 of TRACK 04 is not after its start 00:02:00",
               t[2].problem);
  EXPECT_STREQ("line 11: TRACK 04 ends at 99999:00:00, beyond what an audio file can hold", t[3].problem);
  EXPECT_FALSE(t[4].playable);
  EXPECT_STREQ("line 11: TRACK 05 starts at 99999:00:00, beyond what an audio file can hold", t[4].problem);
  const std::vector<std::string> warnings = Warnings(sheet);
  // Must stop the test when the list is empty, because back() on an empty vector is undefined.
  ASSERT_FALSE(warnings.empty());
  // Searching backwards from position 0 can match just at the start, so this is a test for a
  // prefix. The wording after the line number is left open.
  EXPECT_EQ(0u, warnings.back().rfind("line 12: ", 0)) << warnings.back();
  ape_cuesheet_free(sheet);
}

// Sheets in the encodings rippers write read alike: UTF-8 with or without
// a byte-order mark, UTF-16 with one, the ANSI code page.
TEST(CueSheet, EncodingsGiveUtf8Texts) {
  const std::string body = "TITLE \"Caf\xC3\xA9\"\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  // The bytes FF FE are the byte-order mark of little-endian UTF-16, so the loop below appends the
  // low byte of each unit before the high one.
  std::string utf16 = "\xFF\xFE";
  const std::u16string wide = u"TITLE \"Caf\u00E9\"\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
  for (const char16_t c : wide) {
    utf16.push_back(static_cast<char>(c & 0xFF));
    utf16.push_back(static_cast<char>(c >> 8));
  }
  // In the third input E9 stands alone before a quote, which is not valid UTF-8, so the text has
  // to be taken as the ANSI code page.
  const std::string inputs[] = {body, "\xEF\xBB\xBF" + body,
                                "TITLE \"Caf\xE9\"\nFILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n", utf16};
  for (const std::string& input : inputs) {
    // The length is passed along because the UTF-16 text is full of zero bytes, where strlen would
    // stop.
    ape_cuesheet* sheet = ape_cuesheet_parse(input.data(), input.size(), 44100, 44100, nullptr);
    ASSERT_NE(nullptr, sheet) << ape_last_error_detail();
    ape_cue_disc disc;
    ASSERT_EQ(APE_OK, ape_cuesheet_get_disc(sheet, &disc));
    EXPECT_STREQ("Caf\xC3\xA9", disc.title);
    EXPECT_EQ(1u, ape_cuesheet_track_count(sheet));
    ape_cuesheet_free(sheet);
  }
}

// The name becomes the test's name in GoogleTest, so it must be unique in the list and hold just
// letters, digits and underscores. The detail is compared as a prefix.
struct RefusalCase {
  const char* name;
  std::string text;
  uint32_t rate;
  int status;
  const char* detail;  // the start of ape_last_error_detail()
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, StatusAndDetail) {
  const RefusalCase& c = GetParam();
  // Starts at APE_OK so that a refusal that stores no status fails the test.
  int error = APE_OK;
  EXPECT_EQ(nullptr, ape_cuesheet_parse(c.text.data(), c.text.size(), c.rate, 44100, &error));
  EXPECT_EQ(c.status, error);
  EXPECT_EQ(0u, std::string(ape_last_error_detail()).rfind(c.detail, 0)) << ape_last_error_detail();
}

// Holds the least a sheet needs here: a file, a track and its INDEX 01. The cases built on it are
// thus refused for their size or rate alone.
const std::string kOneTrack = "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";

// TooLarge passes 1 MiB by the 51 bytes of the one-track sheet, the rest being blanks. RateTooHigh
// is 2^31, one more than a signed 32-bit number holds.
INSTANTIATE_TEST_SUITE_P(
    CueSheet, Refusal,
    ::testing::Values(RefusalCase{"NoTrack", "FILE \"a.wav\" WAVE\n", 44100, APE_ERROR_BAD_CUESHEET,
                                  "line 1: the sheet has no TRACK line"},
                      RefusalCase{"Empty", "", 44100, APE_ERROR_BAD_CUESHEET, "line 1: "},
                      RefusalCase{"BadIndex", "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 banana\n", 44100,
                                  APE_ERROR_BAD_CUESHEET, "line 3: "},
                      RefusalCase{"TooLarge", kOneTrack + std::string(size_t{1} << 20, ' '), 44100,
                                  APE_ERROR_BAD_CUESHEET, "the sheet is larger than 1 MiB"},
                      RefusalCase{"NoRate", kOneTrack, 0, APE_ERROR_INVALID_ARGUMENT, "a sample rate of 0"},
                      RefusalCase{"RateTooHigh", kOneTrack, 0x80000000u, APE_ERROR_INVALID_ARGUMENT,
                                  "a sample rate of 2147483648"}),
    [](const ::testing::TestParamInfo<RefusalCase>& p) { return std::string(p.param.name); });

// Calls that have a status refuse null with it, the counts answer 0, a warning is null, and
// freeing null has to return quietly.
TEST(CueSheet, NullArguments) {
  int error = APE_OK;
  EXPECT_EQ(nullptr, ape_cuesheet_parse(nullptr, 4, 44100, 0, &error));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, error);
  EXPECT_EQ(nullptr, ape_decoder_cuesheet(nullptr, &error));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, error);
  ape_cue_disc disc;
  ape_cue_track track;
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, ape_cuesheet_get_disc(nullptr, &disc));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, ape_cuesheet_get_track(nullptr, 0, &track));
  EXPECT_EQ(0u, ape_cuesheet_track_count(nullptr));
  EXPECT_EQ(0u, ape_cuesheet_warning_count(nullptr));
  EXPECT_EQ(nullptr, ape_cuesheet_warning(nullptr, 0));
  ape_cuesheet_free(nullptr);
}

// The sheet of a file's tag is read for that file: its rate and length.
TEST(CueSheet, OfTheDecodersTag) {
  TempDir dir;
  // Made without a tag of its own, so that the one appended below is the file's only tag. It holds
  // three seconds in three frames.
  const MadeFile made = MakeCurrentFile(16, 2, 3 * 44100, 44100, false);
  std::vector<uint8_t> bytes = made.bytes;
  const std::string sheetText =
      "FILE \"x.ape\" APE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:02:00\n";
  const std::vector<uint8_t> tag = ApeTagBytes({{"Title", "A tune"}, {"CUESHEET", sheetText}});
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  WriteFileBytes(dir.Path("with.ape"), bytes);
  // This file carries the maker's default tag, so the refusal below is about a tag without a
  // sheet, not about a file without a tag.
  WriteFileBytes(dir.Path("without.ape"), MakeCurrentFile(16, 2, 4096, 4096).bytes);

  int error = 1;
  ape_decoder* decoder = ape_decoder_open_file(dir.Path("with.ape").c_str(), 0, &error);
  ASSERT_NE(nullptr, decoder) << ape_last_error_detail();
  ape_cuesheet* sheet = ape_decoder_cuesheet(decoder, &error);
  ASSERT_NE(nullptr, sheet) << ape_last_error_detail();
  EXPECT_EQ(APE_OK, error);
  const std::vector<ape_cue_track> t = Tracks(sheet);
  ASSERT_EQ(2u, t.size());
  // INDEX 01 00:02:00 is 150 CD frames, or 150 * 588 = 88200 blocks. Track 2 then runs to the
  // file's own length of 132300.
  EXPECT_EQ(2u * 44100, t[0].end_block);
  EXPECT_EQ(2u * 44100, t[1].start_block);
  EXPECT_EQ(3u * 44100, t[1].end_block);
  ape_cuesheet_free(sheet);
  ape_decoder_close(decoder);

  decoder = ape_decoder_open_file(dir.Path("without.ape").c_str(), 0, &error);
  ASSERT_NE(nullptr, decoder) << ape_last_error_detail();
  EXPECT_EQ(nullptr, ape_decoder_cuesheet(decoder, &error));
  // Having no sheet is told apart from a broken one, which would be APE_ERROR_BAD_CUESHEET.
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, error);
  ape_decoder_close(decoder);
}

// The C++ wrapper over the same calls.
TEST(CueSheet, Wrapper) {
  int error = 1;
  const ape::CueSheet sheet = ape::CueSheet::Parse(kSheet, 48000, 4 * 48000, &error);
  ASSERT_TRUE(sheet) << ape_last_error_detail();
  EXPECT_STREQ("The Album", sheet.Disc().title);
  const std::vector<ape_cue_track> tracks = sheet.Tracks();
  ASSERT_EQ(4u, tracks.size());
  // CD frame 85 at 640 blocks each gives 54400, the same start the C call reports at 48 kHz.
  EXPECT_EQ(85u * 640, tracks[1].start_block);
  EXPECT_TRUE(sheet.Warnings().empty());
  // A refused text gives an object that tests false; the status argument may be left out.
  EXPECT_FALSE(ape::CueSheet::Parse("", 48000, 0));
}

}  // namespace
}  // namespace ape::test
