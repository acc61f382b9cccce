// Sheets against their audio on apetool's command line: a track that starts
// at or after the end of its audio, or at a position no file can hold, is a
// problem with its line, listed by cue (text and JSON) and refused by
// decode, play and split with one message; tracks around it, and the whole
// file, still play. The last track's duration counts whole CD frames of what
// the file holds; a FILE line may name a full path; the sheet's control
// characters are shown escaped; images in other formats are listed with
// their lengths. Positions count at the audio's own rate (a 48 kHz image,
// in APE, WAV or FLAC, is listed, decoded and split at 640 blocks a CD
// frame); a sheet whose audio is missing says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "codec_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::RunShell;
using ape::test::ShellQuote;
using ape::test::ShellRun;
using Json = nlohmann::json;

const std::string kTool = std::string("'") + APE_BINARY_DIR + "/bin/apetool'";

std::vector<uint8_t> Text(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

class SheetAudio : public ::testing::Test {
 protected:
  // 6 s of audio, then 44688 blocks (76 CD frames) more in a second file.
  void SetUp() override {
    pcm_ = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 6 * 44100);
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("six.ape"), pcm_, ape::test::PcmFormat(16, 2), {}), 0);
    const std::vector<uint8_t> short76 = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 44688);
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("short.ape"), short76, ape::test::PcmFormat(16, 2), {}), 0);
  }
  ShellRun Tool(const std::string& args) { return RunShell(dir_, kTool + " " + args); }
  void Sheet(const std::string& name, const std::string& text) { ape::test::WriteFileBytes(dir_.Path(name), Text(text)); }
  Json CueJson(const std::string& sheet) {
    const ShellRun r = Tool("cue --json " + ShellQuote(sheet));
    EXPECT_EQ(r.status, 0) << r.err;
    return Json::parse(r.out, nullptr, false);
  }

  ape::test::TempDir dir_;
  std::vector<uint8_t> pcm_;
};

TEST_F(SheetAudio, TracksThatDoNotFitTheirAudioAreRefusedAlikeWithTheirLine) {
  // Track 2 starts past the 6 s of audio; track 3 at a position past what
  // any file counts (in blocks of 32 bits).
  Sheet("past.cue", "FILE \"six.ape\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:10:00\n");
  Sheet("huge.cue", "FILE \"six.ape\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:03:00\n"
                    "TRACK 03 AUDIO\n  INDEX 01 99999:00:00\n");
  struct Case {
    const char* sheet;
    int32_t track;
    const char* problem;
  } cases[] = {
      {"past.cue", 2, "past.cue:5: the track starts at or after the end of six.ape (the sheet does not fit its audio)"},
      {"huge.cue", 2, "huge.cue:7: TRACK 02 ends at 99999:00:00, beyond what an audio file can hold"},
      {"huge.cue", 3, "huge.cue:7: TRACK 03 starts at 99999:00:00, beyond what an audio file can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sheet) + "|" + std::to_string(c.track));
    const Json json = CueJson(c.sheet);
    const Json& track = json["tracks"][c.track - 1];
    EXPECT_FALSE(track["playable"].get<bool>());
    EXPECT_NE(track["problem"].get<std::string>().find(c.problem), std::string::npos) << track["problem"];
    EXPECT_TRUE(track["durationFrames"].is_null());
    ShellRun r = Tool(std::string("cue ") + c.sheet);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("(cannot be played)"), std::string::npos) << r.out;
    const std::string address = ShellQuote(std::string(c.sheet) + "|" + std::to_string(c.track));
    for (const std::string& command : {"decode -f " + address + " -o out.wav", "play -f " + address + " -o out.wav"}) {
      std::remove(dir_.Path("out.wav").c_str());
      r = Tool(command);
      EXPECT_EQ(r.status, 1) << command;
      EXPECT_NE(r.err.find(c.problem), std::string::npos) << command << ": " << r.err;
      EXPECT_FALSE(ape::test::FileExists(dir_.Path("out.wav"))) << command;
    }
    r = Tool(std::string("split -o split ") + c.sheet);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
  }
  // The track before the late one plays what the file holds, with a
  // warning naming the line that ends it; the whole file plays.
  ShellRun r = Tool("cue past.cue");
  EXPECT_NE(r.err.find("past.cue:5: TRACK 01 ends after the end of six.ape"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("blocks 0-264600  00:06:00"), std::string::npos) << r.out;
  for (const char* address : {"past.cue|1", "past.cue|0", "huge.cue|0"}) {
    r = Tool(std::string("decode -q -f ") + ShellQuote(address) + " -o out.wav");
    ASSERT_EQ(r.status, 0) << address << ": " << r.err;
    const std::vector<uint8_t> wav = ReadFileBytes(dir_.Path("out.wav"));
    EXPECT_TRUE(std::vector<uint8_t>(wav.begin() + 44, wav.end()) == pcm_) << address;
  }
  r = Tool("decode -q -f 'huge.cue|1' -o out.wav");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("out.wav")).size(), 44u + 3 * 44100 * 4);
}

// Positions that do not rise spoil only the track concerned: the others,
// the whole file and out-of-range numbers give what they always did.
TEST_F(SheetAudio, PositionsThatDoNotRiseAreAProblemOfTheirTrackOnly) {
  Sheet("back.cue", "FILE \"six.ape\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:03:00\n"
                    "TRACK 03 AUDIO\n  INDEX 01 00:02:00\nTRACK 04 AUDIO\n  INDEX 01 00:04:00\n");
  const Json json = CueJson("back.cue");
  const bool playable[] = {true, false, true, true};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(json["tracks"][i]["playable"].get<bool>(), playable[i]) << i;
  EXPECT_EQ(json["tracks"][1]["problem"].get<std::string>(),
            "back.cue:7: TRACK 02 holds no audio: INDEX 01 00:02:00 of TRACK 03 is not after its start 00:03:00");
  EXPECT_EQ(json["tracks"][2]["startBlock"], 2 * 44100);
  EXPECT_EQ(json["tracks"][2]["endBlock"], 4 * 44100);
  EXPECT_EQ(Tool("decode -q -f 'back.cue|3' -o three.wav").status, 0);
  EXPECT_EQ(ReadFileBytes(dir_.Path("three.wav")).size(), 44u + 2 * 44100 * 4);
  EXPECT_EQ(Tool("decode -q -f 'back.cue|0' -o whole.wav").status, 0);
  // A track the sheet does not hold is named as such, for the plug-in too.
  const ShellRun r = Tool("play -f 'back.cue|5' -o five.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("track 5 is not in the sheet (4 tracks)"), std::string::npos) << r.err;
}

TEST_F(SheetAudio, TheLastTracksDurationCountsWholeFramesOfItsAudio) {
  Sheet("short.cue", "FILE \"short.ape\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
  const Json json = CueJson("short.cue");
  EXPECT_EQ(json["tracks"][0]["durationFrames"], 76);
  EXPECT_EQ(json["tracks"][0]["duration"], "00:01:01");
  EXPECT_NE(Tool("cue short.cue").out.find("blocks 0-44688  00:01:01"), std::string::npos);
}

TEST_F(SheetAudio, AFileLineMayNameAFullPath) {
  ASSERT_EQ(RunShell(dir_, "mkdir sub").status, 0);
  Sheet("sub/abs.cue", "FILE \"" + dir_.Path("six.ape") + "\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
  for (const char* command : {"decode", "play"}) {
    const ShellRun r = Tool(std::string(command) + " -q -f 'sub/abs.cue|1' -o abs.wav");
    ASSERT_EQ(r.status, 0) << command << ": " << r.err;
    const std::vector<uint8_t> wav = ReadFileBytes(dir_.Path("abs.wav"));
    EXPECT_TRUE(std::vector<uint8_t>(wav.begin() + 44, wav.end()) == pcm_) << command;
  }
}

// A title may hold an escape sequence that would recolour or retitle the
// terminal: shown escaped, kept as it is in JSON.
TEST_F(SheetAudio, ControlCharactersOfTheSheetAreShownEscaped) {
  Sheet("ctl.cue", "TITLE \"Red\x1b[31m\x07\"\nFILE \"six.ape\" WAVE\nTRACK 01 AUDIO\n  TITLE \"C1\xC2\x9B" "2J\"\n"
                   "  INDEX 01 00:00:00\n");
  const ShellRun r = Tool("cue ctl.cue");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(r.out.find('\x07'), std::string::npos);
  EXPECT_EQ(r.out.find("\xC2\x9B"), std::string::npos);
  EXPECT_NE(r.out.find("Red\\x1B[31m\\x07"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("C1\\u009B2J"), std::string::npos) << r.out;
  EXPECT_EQ(CueJson("ctl.cue")["title"], "Red\x1b[31m\x07");
}

TEST_F(SheetAudio, ImagesInOtherFormatsAreListedWithTheirLengths) {
  const ShellRun made = RunShell(dir_, kTool + " decode -q six.ape -o image.wav && flac -s image.wav -o image.flac && "
                                            "rm image.wav");
  ASSERT_EQ(made.status, 0) << made.err;
  Sheet("image.cue", "FILE \"image.wav\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:04:00\n");
  const Json json = CueJson("image.cue");
  EXPECT_EQ(json["files"][0]["path"], "image.flac");
  EXPECT_EQ(json["files"][0]["format"], "FLAC");
  EXPECT_EQ(json["files"][0]["blocks"], 6 * 44100);
  EXPECT_EQ(json["tracks"][1]["endBlock"], 6 * 44100);
  EXPECT_EQ(json["tracks"][1]["durationFrames"], 150);
}

// The data chunk of a WAV file.
std::vector<uint8_t> WavData(const std::vector<uint8_t>& file) {
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = file[at + 4] | (file[at + 5] << 8) | (file[at + 6] << 16) | (uint32_t{file[at + 7]} << 24);
    if (std::string(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at) + 4) == "data")
      return std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 8,
                                  file.begin() + static_cast<long>(std::min<size_t>(at + 8 + size, file.size())));
    at += 8 + size + size % 2;
  }
  return {};
}

// 4 s at 48 kHz, tracks at 00:00:00, 00:01:00 and 00:02:37: blocks 0,
// 48000 and 2 * 48000 + 37 * 640 (at 588 a frame they would be 44100 and
// 111939, inside the wrong tracks).
TEST_F(SheetAudio, A48kHzImagePlacesItsTracksAtItsOwnRate) {
  const std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 4 * 48000, 7);
  ASSERT_EQ(RunShell(dir_, "mkdir ape wav flac").status, 0);
  ASSERT_EQ(ape::test::EncodeFile(dir_.Path("ape/album.ape"), pcm, ape::test::PcmFormat(16, 2, 48000), {}), 0);
  const ShellRun made = RunShell(dir_, kTool + " decode -q ape/album.ape -o wav/album.wav && "
                                           "flac -s wav/album.wav -o flac/album.flac");
  ASSERT_EQ(made.status, 0) << made.err;
  const int64_t starts[] = {0, 48000, 2 * 48000 + 37 * 640, 4 * 48000};
  for (const char* kind : {"ape", "wav", "flac"}) {
    SCOPED_TRACE(kind);
    const std::string folder = kind;
    Sheet(folder + "/album.cue", "TITLE \"Rate\"\nFILE \"album.wav\" WAVE\nTRACK 01 AUDIO\n  TITLE \"A\"\n"
                                 "  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  TITLE \"B\"\n  INDEX 00 00:00:50\n"
                                 "  INDEX 01 00:01:00\nTRACK 03 AUDIO\n  TITLE \"C\"\n  INDEX 01 00:02:37\n");
    const Json json = CueJson(folder + "/album.cue");
    EXPECT_EQ(json["files"][0]["sampleRate"], 48000);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(json["tracks"][i]["startBlock"], starts[i]) << i;
      EXPECT_EQ(json["tracks"][i]["endBlock"], starts[i + 1]) << i;
    }
    EXPECT_EQ(json["tracks"][2]["durationFrames"], 2 * 75 - 37);
    const ShellRun d = Tool("decode -q -f " + ShellQuote(folder + "/album.cue|2") + " -o " + folder + "/two.wav");
    ASSERT_EQ(d.status, 0) << d.err;
    EXPECT_TRUE(WavData(ReadFileBytes(dir_.Path(folder + "/two.wav"))) ==
                std::vector<uint8_t>(pcm.begin() + starts[1] * 4, pcm.begin() + starts[2] * 4));
    const ShellRun sp = Tool("split -q --format wav -o " + folder + "/tracks " + folder + "/album.cue");
    ASSERT_EQ(sp.status, 0) << sp.err;
    const char* names[] = {"01 - A", "02 - B", "03 - C"};
    for (int i = 0; i < 3; ++i) {
      const std::vector<uint8_t> track = WavData(ReadFileBytes(dir_.Path(folder + "/tracks/" + names[i] + ".wav")));
      EXPECT_TRUE(track == std::vector<uint8_t>(pcm.begin() + starts[i] * 4, pcm.begin() + starts[i + 1] * 4)) << i;
    }
  }
}

// Audio that is not there: the sheet is still listed (status 0), with a
// warning naming the FILE line and the file looked for, as decode names it.
TEST_F(SheetAudio, MissingAudioIsNamedWithTheTracksItLeavesUnplayable) {
  Sheet("gone.cue", "FILE \"gone.wav\" WAVE\nTRACK 01 AUDIO\n  INDEX 01 00:00:00\nTRACK 02 AUDIO\n  INDEX 01 00:01:00\n"
                    "FILE \"six.ape\" WAVE\nTRACK 03 AUDIO\n  INDEX 01 00:00:00\n");
  ShellRun r = Tool("cue gone.cue");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("gone.wav (WAVE) -> no audio file found"), std::string::npos) << r.out;
  const std::string warning = "apetool cue: warning: gone.cue:1: no audio file found for FILE \"gone.wav\"";
  EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("its 2 tracks cannot be played"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("six.ape"), std::string::npos) << r.err;
  const Json json = CueJson("gone.cue");
  ASSERT_EQ(json["warnings"].size(), 1u);
  EXPECT_EQ(json["warnings"][0].get<std::string>().rfind("gone.cue:1: no audio file found", 0), 0u);
  ASSERT_EQ(json["tracks"].size(), 3u);
  for (int i = 0; i < 2; ++i) EXPECT_FALSE(json["tracks"][i]["playable"].get<bool>()) << i;
  EXPECT_TRUE(json["tracks"][2]["playable"].get<bool>());
  r = Tool("decode -q -f 'gone.cue|1' -o one.wav");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no audio file found for FILE \"gone.wav\""), std::string::npos) << r.err;
}

}  // namespace
