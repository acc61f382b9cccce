// From a sheet and a track number to the audio file, its type and the
// block range and duration of the track.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cue/cue_track.h"
#include "cue_fixture.h"

namespace {

using cue::CueTrackRange;

const char kThreeTracks[] =
    "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 04:10:33\n"
    "TRACK 03 AUDIO\nINDEX 01 08:02:05\n";

class Track : public cue_test::SheetDirectory {
 protected:
  int32_t Resolve(const std::string& text, int32_t track, CueTrackRange* range) {
    testing::internal::CaptureStderr();
    int32_t result = cue::ResolveCueTrack(Write("album.cue", text).c_str(), track, range);
    testing::internal::GetCapturedStderr();
    return result;
  }
};

struct RangeCase {
  const char* name;
  const char* tracks;
  int32_t track;
  int32_t startBlock;
  int32_t finishBlock;
  int64_t trackFrames;
  int64_t fileBlocks;  // of a 44.1 kHz file
  int64_t durationFrames;
};

const RangeCase kRangeCases[] = {
    {"MiddleTrack", kThreeTracks, 2, 11044404, 21259140, 17372, 158760000, 17372},
    {"FirstTrack", kThreeTracks, 1, 0, 11044404, 18783, 158760000, 18783},
    {"FirstTrackIgnoresItsOwnIndex",
     "TRACK 01 AUDIO\nINDEX 01 00:02:00\nTRACK 02 AUDIO\nINDEX 01 04:10:33\n", 1, 0, 11044404,
     18783, 158760000, 18783},
    {"LastTrackRunsToTheEnd", kThreeTracks, 3, 21259140, -1, 36155, 158760000, 233845},
    // The last track in whole CD frames of what the file holds after its
    // start (44688 blocks are 76 frames; the file's length in ms gives 75).
    {"LastTrackToTheFrame", kThreeTracks, 3, 21259140, -1, 36155, 21259140 + 44688, 76},
    {"WholeFile", kThreeTracks, 0, -1, -1, 0, 211680000, 360000},
    {"OnlyTrack", "TRACK 01 AUDIO\nINDEX 01 00:00:00\n", 1, 0, -1, 0, 44100, 75},
    {"SuccessorWithoutIndex01",
     "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 00 01:00:00\n", 1, 0, -1, 0, 5292000, 9000},
    {"StartPastTheFileEnd", kThreeTracks, 3, 21259140, -1, 36155, 2646000, 0},
    {"OneFrame", "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:00:01\n", 1, 0,
     588, 1, 44100, 1},
};

class Ranges : public Track, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(Ranges, BlocksAndDuration) {
  const RangeCase& c = GetParam();
  CueTrackRange range;
  ASSERT_EQ(Resolve(std::string("FILE \"album.ape\" APE\n") + c.tracks, c.track, &range), 0);
  EXPECT_EQ(range.StartBlock(44100), c.startBlock);
  EXPECT_EQ(range.FinishBlock(44100), c.finishBlock);
  EXPECT_EQ(range.trackFrames, c.trackFrames);
  EXPECT_EQ(cue::CueTrackDurationFrames(range, c.fileBlocks, 44100), c.durationFrames);
}

INSTANTIATE_TEST_SUITE_P(Track, Ranges, ::testing::ValuesIn(kRangeCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(TrackDuration, MicrosecondsNeedSixtyFourBits) {
  CueTrackRange wholeFile;
  int64_t frames = cue::CueTrackDurationFrames(wholeFile, int64_t{80} * 60 * 44100, 44100);
  EXPECT_EQ(frames, 360000);
  EXPECT_EQ(frames * cue::kCueMicrosecondsPerFrame, 4799880000LL);
  CueTrackRange middle;
  middle.startFrames = 18783;  // blocks 11044404 to 21259140 at 44.1 kHz
  middle.endFrames = 36155;
  middle.trackFrames = 17372;
  EXPECT_EQ(cue::CueTrackDurationFrames(middle, 158760000, 44100) * cue::kCueMicrosecondsPerFrame, 231620876);
}

struct PositionCase {
  int32_t minutes, seconds, frames;
  int32_t sampleRate;
  int64_t block;
};

class Position : public ::testing::TestWithParam<PositionCase> {};

// 75 CD frames a second of the audio's own rate: 588 blocks a frame at
// 44.1 kHz, 640 at 48 kHz, 1280 at 96 kHz; at rates 75 does not divide the
// block the position falls in. Far positions do not overflow.
TEST_P(Position, Block) {
  const PositionCase& c = GetParam();
  EXPECT_EQ(cue::CueFramesToBlocks(cue::CuePositionFrames(c.minutes, c.seconds, c.frames), c.sampleRate), c.block);
}

INSTANTIATE_TEST_SUITE_P(Track, Position,
                         ::testing::Values(PositionCase{0, 0, 0, 44100, 0}, PositionCase{0, 0, 74, 44100, 43512},
                                           PositionCase{0, 1, 0, 44100, 44100},
                                           PositionCase{4, 10, 33, 44100, 11044404},
                                           PositionCase{8, 2, 5, 44100, 21259140},
                                           PositionCase{811, 0, 0, 44100, 2145906000},
                                           PositionCase{812, 0, 0, 44100, 2148552000},
                                           PositionCase{INT32_MAX, 59, 74, 44100, 5682241732607412LL},
                                           PositionCase{0, 0, 1, 48000, 640},
                                           PositionCase{4, 10, 33, 48000, 12021120},
                                           PositionCase{4, 10, 33, 96000, 24042240},
                                           PositionCase{0, 0, 1, 32000, 426},
                                           PositionCase{0, 0, 74, 32000, 31573},
                                           PositionCase{0, 2, 3, 22050, 44982},
                                           PositionCase{INT32_MAX, 59, 74, INT32_MAX, INT64_MAX}));

struct FileTypeCase {
  const char* word;
  int32_t code;
  int32_t result;
};

class FileType : public Track, public ::testing::WithParamInterface<FileTypeCase> {};

TEST_P(FileType, CodeAndWhetherItIsOpened) {
  const FileTypeCase& c = GetParam();
  EXPECT_EQ(cue::CueFileTypeCode(c.word), c.code);
  CueTrackRange range;
  EXPECT_EQ(Resolve(std::string("FILE \"album.ape\" ") + c.word + "\n" + kThreeTracks, 1, &range),
            c.result);
  EXPECT_EQ(range.fileType, c.code);
}

INSTANTIATE_TEST_SUITE_P(Track, FileType,
                         ::testing::Values(FileTypeCase{"WAVE", 4, 0}, FileTypeCase{"wave", 4, 0},
                                           FileTypeCase{"Wave", 4, 0}, FileTypeCase{"APE", 2, 0},
                                           FileTypeCase{"ape", 0, -42}, FileTypeCase{"FLAC", 3, -42},
                                           FileTypeCase{"MP3", 1, -42},
                                           FileTypeCase{"BINARY", 0, -42},
                                           FileTypeCase{"WAVEFORM", 0, -42}),
                         [](const auto& p) { return std::string(p.param.word); });

struct FailureCase {
  const char* name;
  std::string text;  // null: no sheet file at all
  bool exists;
  int32_t track;
  int32_t result;
};

const FailureCase kFailureCases[] = {
    {"TrackAboveCount", std::string("FILE \"a.ape\" APE\n") + kThreeTracks, true, 4, -22},
    {"NegativeTrack", std::string("FILE \"a.ape\" APE\n") + kThreeTracks, true, -1, -22},
    {"NoFileLine", std::string("REM x\n") + kThreeTracks, true, 1, -42},
    // A track after the first of its file needs an INDEX 01 to have a place.
    {"LaterTrackWithoutIndex", "FILE \"a.ape\" APE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n", true, 2, -5},
    {"MissingSheetWholeFile", "", false, 0, -42},
    {"MissingSheetTrack", "", false, 1, -22},
};

class Failures : public Track, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(Failures, Result) {
  const FailureCase& c = GetParam();
  CueTrackRange range;
  std::string path = c.exists ? Write("album.cue", c.text) : Path("absent.cue");
  std::string error;
  testing::internal::CaptureStderr();
  EXPECT_EQ(cue::ResolveCueTrack(path.c_str(), c.track, &range, &error), c.result);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(error.empty());
}

INSTANTIATE_TEST_SUITE_P(Track, Failures, ::testing::ValuesIn(kFailureCases),
                         [](const auto& p) { return std::string(p.param.name); });

struct DirectoryCase {
  const char* sheet;
  const char* directory;
};

class Directory : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(Directory, EndsAtTheLastSeparator) {
  EXPECT_EQ(cue::CueSheetDirectory(GetParam().sheet), GetParam().directory);
}

const DirectoryCase kDirectoryCases[] = {
    {"/music/album.cue", "/music/"},
    {"a/b/c.cue", "a/b/"},
    {"album.cue", ""},
    {"/album.cue", "/"},
#ifdef _WIN32
    {"C:\\music\\album.cue", "C:\\music\\"},
    {"C:\\music/sub\\a.cue", "C:\\music/sub\\"},
#else
    {"C:\\music\\album.cue", ""},
    {"dir\\x/album.cue", "dir\\x/"},
#endif
};

INSTANTIATE_TEST_SUITE_P(Track, Directory, ::testing::ValuesIn(kDirectoryCases));

// The FILE name is put behind the sheet's directory, unless it is a full
// path itself.
TEST_F(Track, AudioFileNameIsJoinedToTheSheetDirectory) {
  CueTrackRange range;
  ASSERT_EQ(Resolve(std::string("FILE \"album.ape\" APE\n") + kThreeTracks, 1, &range), 0);
  EXPECT_EQ(range.audioFileName, Path("album.ape"));
  ASSERT_EQ(Resolve(std::string("FILE \"sub/album.ape\" APE\n") + kThreeTracks, 1, &range), 0);
  EXPECT_EQ(range.audioFileName, Path("sub/album.ape"));
#ifdef _WIN32
  for (const char* full : {"C:\\music\\album.ape", "\\\\server\\album.ape", "/music/album.ape"}) {
#else
  for (const char* full : {"/music/album.ape"}) {
#endif
    ASSERT_EQ(Resolve("FILE \"" + std::string(full) + "\" APE\n" + kThreeTracks, 1, &range), 0);
    EXPECT_EQ(range.audioFileName, full);
  }
}

TEST_F(Track, OverlongAudioFileNameIsRefused) {
  CueTrackRange range;
  std::string deep = dir_.string();
  while (deep.size() < 260) deep += "/dddddddddddddddddddd";
  std::filesystem::create_directories(deep);
  std::string sheet = deep + "/album.cue";
  { std::ofstream(sheet) << "FILE \"album.ape\" APE\n" << kThreeTracks; }
  std::string error;
  EXPECT_EQ(cue::ResolveCueTrack(sheet.c_str(), 1, &range, &error), -1);
  EXPECT_NE(error.find("too long"), std::string::npos);
}



}  // namespace

namespace {

// The sheet slot, the scanner and the parser are process-wide; loads from
// several threads take turns and each sees its own sheet.
TEST_F(Track, ConcurrentLoadsSeeTheirOwnSheets) {
  std::vector<std::string> sheets;
  for (int n = 1; n <= 4; ++n)
    sheets.push_back(Write("sheet" + std::to_string(n) + ".cue",
                           cue_test::SheetOfTracks(n * 7, "\"t" + std::to_string(n) + ".ape\" APE")));
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int n = 1; n <= 4; ++n) {
    threads.emplace_back([&, n] {
      for (int i = 0; i < 40; ++i) {
        CueTrackRange range;
        int32_t result = cue::ResolveCueTrack(sheets[n - 1].c_str(), n * 7, &range);
        if (result != 0 || range.trackCount != static_cast<uint32_t>(n * 7) ||
            range.StartBlock(44100) != (n * 7 - 1) * 60 * 44100 ||
            range.audioFileName != Path("t" + std::to_string(n) + ".ape"))
          ++mismatches;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
