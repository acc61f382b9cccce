// Sheets that keep to the strict grammar of the first reader play as that
// reader played them: a table of such sheets (stray characters around the
// words, no-break spaces, remarks starting with "File", tracks without
// INDEX 01, positions that do not rise, sheets longer than their audio, and
// the examples the first reader was described with), each track opened on
// a real APE file and compared with an independent model of that reader
// (strict_sheet_model.h); then thousands of random strict sheets compared
// the same way. Where ours differs on purpose, the table says so: a track
// the first reader played empty, backwards or from a wrong place is refused
// with the line to blame, and the last track's duration is whole frames of
// what the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"
#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "cue_fixture.h"
#include "tests/cue/strict_sheet_model.h"

namespace {

constexpr int64_t kShortBlocks = 6 * 44100;       // 6 s
constexpr int64_t kLongBlocks = 9 * 60 * 44100;   // 9 min

void EncodeSilence(const std::string& path, int64_t blocks) {
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, 44100, 8, 1);
  const std::vector<uint8_t> pcm(static_cast<size_t>(blocks), 0x80);
  ape::Compressor compressor;
  ape::EncoderOptions options;
  options.compressionLevel = 1000;
  ASSERT_EQ(compressor.Start(path.c_str(), &format, static_cast<int64_t>(pcm.size()), options, nullptr, -1), 0);
  ASSERT_EQ(compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())), 0);
  ASSERT_EQ(compressor.Finish(nullptr, 0, 0), 0);
}

// What a track of the table does with us.
enum class Outcome {
  kPlays,       // the range the first reader gave it
  kNoPlace,     // a later track without INDEX 01 (-5): the first reader played it from block 0
  kNoAudio,     // its range is empty or runs backwards (-5, the line named)
  kPastEnd,     // it starts at or after the end of the audio (-5, the line named)
  kBeyond,      // a position past what an APE file counts (-5, the line named)
};

struct StrictCase {
  const char* name;
  std::string sheet;                  // its FILE line names a.ape
  bool longFile;                      // 9 minutes instead of 6 seconds
  std::vector<Outcome> tracks;        // for tracks 1..n; track 0 always plays
  bool widenedType = false;           // a FILE type the first reader refused (-42); ours plays the APE file
};

using O = Outcome;
const char kFile[] = "FILE \"a.ape\" WAVE\n";

std::string Tracks(const std::vector<std::string>& indexes) {
  std::string text;
  char line[64];
  for (size_t i = 0; i < indexes.size(); ++i) {
    std::snprintf(line, sizeof line, "TRACK %02zu AUDIO\n", i + 1);
    text += line;
    if (!indexes[i].empty()) text += "  INDEX 01 " + indexes[i] + "\n";
  }
  return text;
}

const std::string kNbsp8 = "\xC2\xA0\xC2\xA0";

const StrictCase kCases[] = {
    {"Plain",
     std::string("PERFORMER \"Band\"\nTITLE \"Album\"\n") + kFile +
         "TRACK 01 AUDIO\n  TITLE \"One\"\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:02:00\n"
         "TRACK 03 AUDIO\n  INDEX 00 00:03:70\n  INDEX 01 00:04:00\n",
     false, {O::kPlays, O::kPlays, O::kPlays}},
    // Indented with no-break spaces, in UTF-8 and in Windows-1252.
    {"NoBreakSpacesUtf8",
     std::string(kFile) + kNbsp8 + "TRACK 01 AUDIO\n" + kNbsp8 + kNbsp8 + "TITLE \"Caf\xC3\xA9\"\n" + kNbsp8 + kNbsp8 +
         "INDEX 01 00:00:00\n" + kNbsp8 + "TRACK 02 AUDIO\n" + kNbsp8 + kNbsp8 + "INDEX 01 00:03:00\n",
     false, {O::kPlays, O::kPlays}},
    {"NoBreakSpacesAnsi",
     std::string(kFile) + "\xA0TRACK 01 AUDIO\n\xA0\xA0TITLE \"Caf\xE9\"\n\xA0\xA0INDEX 01 00:00:00\n"
                          "\xA0TRACK 02 AUDIO\n\xA0\xA0INDEX 01 00:03:00\n",
     false, {O::kPlays, O::kPlays}},
    // Characters around the words that the strict grammar drops.
    {"StrayCharacters",
     std::string(kFile) + "TRACK 01. AUDIO\n  INDEX 01 00:00:00;\nTRACK 02 AUDIO;\n  INDEX 01 -00:02:00\n"
                          "TRACK 03 AUDIO\n  -INDEX 01 00:04:00\nTRACK 04 AUDIO\n  INDEX 01 00:05:00,\n",
     false, {O::kPlays, O::kPlays, O::kPlays, O::kPlays}},
    // Remarks that start with the word File are no FILE lines.
    {"RemarksStartingWithFile",
     std::string(kFile) + "File created by EAC\nTRACK 01 AUDIO\n  File copied from CD\n  INDEX 01 00:00:00\n"
                          "TRACK 02 AUDIO\n  INDEX 01 00:03:00\n",
     false, {O::kPlays, O::kPlays}},
    // The first track starts at block 0 with or without an INDEX 01.
    {"FirstTrackWithoutIndex01",
     std::string(kFile) + "TRACK 01 AUDIO\n  INDEX 00 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:02:00\n", false,
     {O::kPlays, O::kPlays}},
    {"LaterTrackWithoutIndex01",
     std::string(kFile) + "TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 00 00:02:00\n"
                          "TRACK 03 AUDIO\n  INDEX 01 00:04:00\n",
     false, {O::kPlays, O::kNoPlace, O::kPlays}},
    // Positions that do not rise: the tracks concerned alone.
    {"PositionsGoingBackwards", std::string(kFile) + Tracks({"00:00:00", "00:03:00", "00:02:00", "00:04:00"}), false,
     {O::kPlays, O::kNoAudio, O::kPlays, O::kPlays}},
    {"EqualPositions", std::string(kFile) + Tracks({"00:00:00", "00:02:00", "00:02:00", "00:04:00"}), false,
     {O::kPlays, O::kNoAudio, O::kPlays, O::kPlays}},
    {"SecondTrackAtTheStart", std::string(kFile) + Tracks({"00:00:00", "00:00:00", "00:03:00"}), false,
     {O::kNoAudio, O::kPlays, O::kPlays}},
    {"FirstIndexAfterTheSecond", std::string(kFile) + Tracks({"00:03:00", "00:02:00"}), false,
     {O::kPlays, O::kPlays}},
    // A sheet longer than its audio, and positions past 32 bits of blocks.
    {"LongerThanItsAudio", std::string(kFile) + Tracks({"00:00:00", "00:04:00", "00:10:00"}), false,
     {O::kPlays, O::kPlays, O::kPastEnd}},
    {"BeyondWhatAFileHolds", std::string(kFile) + Tracks({"00:00:00", "00:02:00", "99999:00:00"}), false,
     {O::kPlays, O::kBeyond, O::kBeyond}},
    // The later INDEX 01 of a track counts; INDEX 001 is INDEX 01; others
    // place nothing.
    {"IndexNumbers",
     std::string(kFile) + "TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:01:00\n"
                          "  INDEX 01 00:02:00\n  INDEX 02 00:02:50\nTRACK 03 AUDIO\n  INDEX 101 00:03:00\n"
                          "  INDEX 001 00:04:00\n",
     false, {O::kPlays, O::kPlays, O::kPlays}},
    // Line ends: CR LF, a lone CR inside quotes, blank lines at the end.
    {"CrLfLineEnds",
     "REM COMMENT \"made\"\r\nFILE \"a.ape\" WAVE\r\nTRACK 01 AUDIO\r\n  TITLE \"a\rb\"\r\n  INDEX 01 00:00:00\r\n"
     "TRACK 02 AUDIO\r\n  INDEX 01 00:02:00\r\n\r\n\r\n",
     false, {O::kPlays, O::kPlays}},
    {"WordLines",
     std::string("CATALOG 0724384960650\nREM GENRE Rock\n") + kFile +
         "TRACK 00 AUDIO\n  FLAGS DCP\n  ISRC USRC17607839\n  SONGWRITER \"Someone\"\n  INDEX 01 00:00:00\n"
         "TRACK 99 AUDIO\n  PERFORMER \"Them\"\n  INDEX 01 00:05:00\n",
     false, {O::kPlays, O::kPlays}},
    // A type the first reader refused, and the type in lower case: ours
    // plays the APE file the name stands for.
    {"OtherType", "FILE \"a.ape\" MP3\n" + Tracks({"00:00:00", "00:02:00"}), false, {O::kPlays, O::kPlays}, true},
    {"ApeInLowerCase", "FILE \"a.ape\" ape\n" + Tracks({"00:00:00", "00:02:00"}), false, {O::kPlays, O::kPlays}, true},
    // The examples the first reader was described with.
    {"ThreeTracks", std::string(kFile) + Tracks({"00:00:00", "04:10:33", "08:02:05"}), true,
     {O::kPlays, O::kPlays, O::kPlays}},
    {"PregapBeforeIndex01",
     std::string(kFile) + "TRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 00 03:58:00\n"
                          "  INDEX 01 04:00:00\n",
     true, {O::kPlays, O::kPlays}},
};

std::vector<std::string> Minutes(int count) {
  std::vector<std::string> indexes;
  char text[16];
  for (int k = 0; k < count; ++k) {
    std::snprintf(text, sizeof text, "%02d:%02d:00", k / 3, k % 3 * 20);
    indexes.push_back(text);
  }
  return indexes;
}

class Strict : public cue_test::SheetDirectory, public ::testing::WithParamInterface<StrictCase> {};

TEST_P(Strict, TracksPlayAsTheStrictReaderPlayedThem) {
  const StrictCase& c = GetParam();
  const int64_t fileBlocks = c.longFile ? kLongBlocks : kShortBlocks;
  EncodeSilence(Path("a.ape"), fileBlocks);
  const std::string sheet = Write("album.cue", c.sheet);
  const strict_model::Sheet model = strict_model::Load(c.sheet, sheet);
  ASSERT_TRUE(model.accepted) << "not a strict sheet";
  ASSERT_EQ(model.tracks.size(), c.tracks.size());
  {
    auto lock = cue::LockCueSheets();
    cue::CueLoadOptions quiet;
    quiet.report = false;
    ASSERT_EQ(cue::LoadCueSheet(sheet.c_str(), nullptr, quiet), cue::kCueLoaded);
    EXPECT_TRUE(cue::CurrentCueSheet()->document->strict);
    cue::FreeCueSheet();
  }
  const int32_t count = static_cast<int32_t>(c.tracks.size());
  for (int32_t n = 0; n <= count + 1; ++n) {
    SCOPED_TRACE("track " + std::to_string(n));
    const std::string parameter = std::to_string(n);
    const strict_model::Opened theirs = strict_model::Open(model, sheet, parameter.c_str());
    cue::CueTrackStream ours;
    std::string error;
    const int32_t result = cue::OpenCueTrack(sheet.c_str(), n, &ours, &error, false);
    if (n > count) {
      EXPECT_EQ(theirs.result, -22);
      EXPECT_EQ(result, -22) << error;
      continue;
    }
    EXPECT_EQ(theirs.result, c.widenedType ? -42 : 0);
    const Outcome expected = n == 0 ? Outcome::kPlays : c.tracks[static_cast<size_t>(n - 1)];
    if (expected != Outcome::kPlays) {
      EXPECT_EQ(result, cue::kCueTrackIoError) << error;
      if (expected != Outcome::kNoPlace) {
        EXPECT_TRUE(cue::CueReasonNamesLine(sheet, error)) << error;
      }
      const int64_t delivered = strict_model::DeliveredBlocks(theirs, fileBlocks);
      switch (expected) {
        case Outcome::kNoPlace: EXPECT_NE(error.find("has no INDEX 01"), std::string::npos) << error; break;
        case Outcome::kNoAudio:
          // Empty or backwards; or, for a track the next one starts at
          // block 0 of, the whole file.
          EXPECT_TRUE(delivered == 0 || theirs.finishBlock == -1) << delivered;
          EXPECT_NE(error.find("holds no audio"), std::string::npos) << error;
          break;
        case Outcome::kPastEnd:
          EXPECT_EQ(delivered, 0);
          EXPECT_NE(error.find("does not fit its audio"), std::string::npos) << error;
          break;
        case Outcome::kBeyond:
          EXPECT_TRUE(theirs.beyond32Bits);
          EXPECT_NE(error.find("beyond what an audio file can hold"), std::string::npos) << error;
          break;
        default: break;
      }
      continue;
    }
    ASSERT_EQ(result, 0) << error;
    EXPECT_EQ(ours.range.StartBlock(44100), theirs.startBlock);
    EXPECT_EQ(ours.range.FinishBlock(44100), theirs.finishBlock);
    EXPECT_EQ(ours.totalBlocks, strict_model::DeliveredBlocks(theirs, fileBlocks));
    const int64_t lengthMs = fileBlocks * 1000 / 44100;
    const int64_t theirDuration = strict_model::DurationFrames(theirs, lengthMs);
    if (theirs.finishBlock != -1 && theirs.finishBlock <= fileBlocks) {
      EXPECT_EQ(ours.durationFrames, theirDuration);
    } else {
      // To the end of the file: whole frames of what it holds after the
      // start, where the first reader's length in milliseconds could lose
      // one.
      EXPECT_EQ(ours.durationFrames, (fileBlocks - std::max<int64_t>(theirs.startBlock, 0)) / 588);
      EXPECT_LE(ours.durationFrames - std::max<int64_t>(theirDuration, 0), 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, Strict, ::testing::ValuesIn(kCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The track array of the first reader grew at 20 tracks; the ranges do not
// care.
TEST_F(Strict, TwentyAndTwentyFiveTracks) {
  EncodeSilence(Path("a.ape"), kShortBlocks * 2);
  for (int count : {20, 25}) {
    const std::string text = std::string(kFile) + Tracks(Minutes(count)).c_str();
    const std::string sheet = Write("album.cue", text);
    const strict_model::Sheet model = strict_model::Load(text, sheet);
    ASSERT_TRUE(model.accepted);
    for (int32_t n = 1; n <= count; ++n) {
      const strict_model::Opened theirs = strict_model::Open(model, sheet, std::to_string(n).c_str());
      cue::CueTrackRange ours;
      ASSERT_EQ(cue::ResolveCueTrack(sheet.c_str(), n, &ours), 0);
      EXPECT_EQ(ours.StartBlock(44100), theirs.startBlock) << n;
      EXPECT_EQ(ours.FinishBlock(44100), theirs.finishBlock) << n;
    }
  }
}

// Random sheets of the strict grammar: a header with one FILE line among
// others, then tracks of a few lines each, written with stray characters,
// no-break spaces and both line ends, and positions that mostly rise.
struct Generated {
  std::string text;
  std::vector<int64_t> index01;  // the INDEX 01 of each track in CD frames, -1 without one
};

Generated Generate(std::mt19937& rng) {
  auto chance = [&rng](int percent) { return static_cast<int>(rng() % 100) < percent; };
  const char* eol = chance(30) ? "\r\n" : "\n";
  auto indent = [&]() -> std::string {
    switch (rng() % 6) {
      case 0: return "\xC2\xA0\xC2\xA0";
      case 1: return "\t";
      case 2: return "";
      default: return "  ";
    }
  };
  auto stray = [&]() -> std::string {
    static const char* kStray[] = {"", "", "", "", ".", ";", ",", "-", "!"};
    return kStray[rng() % 9];
  };
  Generated g;
  std::vector<std::string> header = {std::string("FILE \"a.ape\" WAVE") + stray()};
  if (chance(50)) header.push_back("PERFORMER \"Band\"");
  if (chance(50)) header.push_back("TITLE Album");
  if (chance(30)) header.push_back("REM COMMENT \"made\"");
  if (chance(30)) header.push_back("File created by EAC");
  if (chance(20)) header.push_back("CATALOG 0724384960650");
  std::shuffle(header.begin(), header.end(), rng);
  for (const std::string& line : header) g.text += line + eol;
  const int tracks = 1 + static_cast<int>(rng() % 30);
  int64_t position = 0;
  for (int t = 1; t <= tracks; ++t) {
    char line[96];
    std::snprintf(line, sizeof line, "%sTRACK %s%02d%s AUDIO%s", indent().c_str(), stray().c_str(), t,
                  stray().c_str(), stray().c_str());
    g.text += std::string(line) + eol;
    std::vector<std::string> lines;
    if (chance(40)) lines.push_back("TITLE \"Song\"");
    if (chance(20)) lines.push_back("PERFORMER Someone");
    if (chance(20)) lines.push_back("FLAGS DCP");
    if (chance(10)) lines.push_back("File copied from CD");
    if (chance(30)) lines.push_back("INDEX 00 00:00:00");
    int64_t index01 = -1;
    if (chance(90)) {
      // Mostly rising; now and then standing still, going back or at 0.
      const int kind = static_cast<int>(rng() % 20);
      if (kind == 0) {
        index01 = 0;
      } else if (kind == 1) {
        index01 = position;
      } else if (kind == 2) {
        index01 = std::max<int64_t>(position - static_cast<int64_t>(rng() % 500), 0);
      } else {
        index01 = position + 1 + static_cast<int64_t>(rng() % 20000);
      }
      position = std::max(position, index01);
      std::snprintf(line, sizeof line, "INDEX %s01 %s%02lld:%02lld:%02lld%s", stray().c_str(), stray().c_str(),
                    static_cast<long long>(index01 / 75 / 60), static_cast<long long>(index01 / 75 % 60),
                    static_cast<long long>(index01 % 75), stray().c_str());
      lines.push_back(line);
    }
    if (lines.empty()) lines.push_back("REM nothing");
    std::shuffle(lines.begin(), lines.end(), rng);
    for (const std::string& l : lines) g.text += indent() + l + eol;
    g.index01.push_back(index01);
  }
  if (chance(30)) g.text += eol;
  return g;
}

TEST_F(Strict, RandomStrictSheetsGiveTheStrictReadersRanges) {
  std::mt19937 rng(20240607);
  const std::string sheet = Path("random.cue");
  int compared = 0;
  for (int i = 0; i < 3000; ++i) {
    const Generated g = Generate(rng);
    Write("random.cue", g.text);
    const strict_model::Sheet model = strict_model::Load(g.text, sheet);
    ASSERT_TRUE(model.accepted) << g.text;
    const auto count = static_cast<int32_t>(g.index01.size());
    for (int32_t n = 0; n <= count + 1; ++n) {
      const strict_model::Opened theirs = strict_model::Open(model, sheet, std::to_string(n).c_str());
      cue::CueTrackRange ours;
      std::string error;
      const int32_t result = cue::ResolveCueTrack(sheet.c_str(), n, &ours, &error);
      const std::string where = "track " + std::to_string(n) + " of\n" + g.text;
      if (n > count) {
        ASSERT_EQ(theirs.result, -22);
        ASSERT_EQ(result, -22) << where;
        continue;
      }
      ASSERT_EQ(theirs.result, 0);
      bool refused = false;  // what ours refuses of what the first reader played
      if (n > 0) {
        const size_t k = static_cast<size_t>(n - 1);
        const bool empty = theirs.finishBlock != -1 && theirs.finishBlock <= theirs.startBlock;
        // The first reader ended a track at the end of the file when the
        // next one started at block 0.
        const bool nextAtZero = k + 1 < g.index01.size() && g.index01[k + 1] == 0;
        refused = (n > 1 && g.index01[k] < 0) || empty || nextAtZero;
      }
      if (refused) {
        ASSERT_EQ(result, cue::kCueTrackIoError) << where;
        ASSERT_FALSE(error.empty());
      } else {
        ASSERT_EQ(result, 0) << error << "\n" << where;
        ASSERT_EQ(ours.StartBlock(44100), theirs.startBlock) << where;
        ASSERT_EQ(ours.FinishBlock(44100), theirs.finishBlock) << where;
        ++compared;
      }
    }
  }
  EXPECT_GT(compared, 20000);
}

}  // namespace
