// apetool checksums end to end: a disc of our own making as an image and as
// files in every format apetool reads, held against the logs written for it
// (tests/ripcheck/logs/, their values taken from rip_figures.py); a real
// recording checked against the Python script and through split and
// decode --format flac; audio that is not CD audio, and sheets that do not
// fit their audio, refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace ape {
namespace {

using Json = nlohmann::json;
using test::RunShell;
using test::ShellRun;
using test::TempDir;

const std::string kTool = std::string(APE_BINARY_DIR) + "/bin/apetool";
const std::string kLogs = std::string(APE_SOURCE_DIR) + "/tests/ripcheck/logs/";
const std::string kScript = std::string(APE_SOURCE_DIR) + "/tests/ripcheck/rip_figures.py";
const std::string kSamples = "/usr/share/sonic-pi/samples/";

constexpr int64_t kDiscFrames = 30 * 44100;

void PutLe(std::vector<uint8_t>* out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

std::vector<uint8_t> Wav(const std::vector<uint8_t>& pcm, int channels = 2, int bits = 16, int rate = 44100) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  PutLe(&out, static_cast<uint32_t>(36 + pcm.size()), 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
  PutLe(&out, 16, 4);
  PutLe(&out, 1, 2);
  PutLe(&out, static_cast<uint32_t>(channels), 2);
  PutLe(&out, static_cast<uint32_t>(rate), 4);
  PutLe(&out, static_cast<uint32_t>(rate * channels * bits / 8), 4);
  PutLe(&out, static_cast<uint32_t>(channels * bits / 8), 2);
  PutLe(&out, static_cast<uint32_t>(bits), 2);
  for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
  PutLe(&out, static_cast<uint32_t>(pcm.size()), 4);
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

// The disc the logs were written for: 30 s of noise from a fixed generator,
// its first second and the 2 s before track 2 digital silence, every
// eleventh left sample zero; tracks at 0:00, 0:10 (pregap from 0:08) and 0:22.30.
std::vector<uint8_t> DiscPcm(int64_t from = 0, int64_t to = kDiscFrames) {
  std::vector<uint8_t> pcm;
  uint32_t state = 12345;
  for (int64_t i = 0; i < kDiscFrames; ++i) {
    state = state * 1664525u + 1013904223u;
    int32_t l = static_cast<int32_t>((state >> 8) & 0xFFFF) - 32768;
    state = state * 1664525u + 1013904223u;
    int32_t r = static_cast<int32_t>((state >> 8) & 0xFFFF) - 32768;
    if (i < 44100 || (i >= 8 * 44100 && i < 10 * 44100)) l = r = 0;
    if (i % 11 == 0) l = 0;
    if (i < from || i >= to) continue;
    PutLe(&pcm, static_cast<uint32_t>(l), 2);
    PutLe(&pcm, static_cast<uint32_t>(r), 2);
  }
  return pcm;
}

constexpr int64_t kTrack2 = 10 * 44100, kPregap2 = 8 * 44100, kTrack3 = (22 * 75 + 30) * 588;

void Write(const TempDir& dir, const std::string& name, const std::string& text) {
  test::WriteFileBytes(dir.Path(name), std::vector<uint8_t>(text.begin(), text.end()));
}

const char kImageSheet[] =
    "FILE \"disc.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
    "  TRACK 02 AUDIO\n    INDEX 00 00:08:00\n    INDEX 01 00:10:00\n"
    "  TRACK 03 AUDIO\n    INDEX 01 00:22:30\n";

class Checksums : public ::testing::Test {
 protected:
  void SetUp() override {
    test::WriteFileBytes(dir_.Path("disc.wav"), Wav(DiscPcm()));
    Write(dir_, "disc.cue", kImageSheet);
  }
  bool Has(const char* tool) { return RunShell(dir_, std::string("command -v ") + tool + " >/dev/null").status == 0; }
  ShellRun Run(const std::string& args) { return RunShell(dir_, kTool + " checksums " + args); }
  Json RunJson(const std::string& args) {
    const ShellRun run = Run("--json " + args);
    EXPECT_EQ(run.status, 0) << args << "\n" << run.err;
    return run.status == 0 ? Json::parse(run.out) : Json();
  }
  TempDir dir_;
};

// The figures rip_figures.py gives for the disc (the logs carry them too).
void ExpectDiscFigures(const Json& j) {
  ASSERT_EQ(j["tracks"].size(), 3u);
  const char* v2[] = {"5CC60261", "3D84F3D5", "D1B19AB4"};
  const char* v1[] = {"3C3ED1E0", "D4105942", "636D7955"};
  const char* crc[] = {"FD2B5699", "64478D3F", "7649A27F"};
  const char* noNull[] = {"25659BA8", "04115951", "AA52CF5B"};
  const char* ctdb[] = {"7C231F7F", "64478D3F", "D43D6F8A"};
  const char* f450[] = {"D66B7FA7", "83525F1F", "C7664828"};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    const Json& t = j["tracks"][i];
    EXPECT_EQ(t["number"], i + 1);
    EXPECT_EQ(t["arV1"], v1[i]);
    EXPECT_EQ(t["arV2"], v2[i]);
    EXPECT_EQ(t["crc32"], crc[i]);
    EXPECT_EQ(t["crc32NoNull"], noNull[i]);
    EXPECT_EQ(t["ctdb"], ctdb[i]);
    EXPECT_EQ(t["frame450"], f450[i]);
  }
  EXPECT_EQ(j["crc32"], "20604227");
  EXPECT_EQ(j["crc32NoNull"], "5E916A6F");
  EXPECT_EQ(j["ctdb"], "BD5D6B6D");
  EXPECT_EQ(j["accurateRipId"], "003-00001248-00003CB5-0B001E03");
  EXPECT_EQ(j["accurateRipFile"], "dBAR-003-00001248-00003cb5-0b001e03.bin");
  EXPECT_EQ(j["ctdbTocId"], "xMSutoc0jLV.vQg72izjl2y99sY-");
}

// The image as WAV, APE, FLAC and WavPack gives the same figures, those of
// the Python script, whatever the FILE line calls it and on any thread count.
TEST_F(Checksums, TheImageInEveryFormat) {
  struct Kind {
    const char* file;
    const char* make;  // from disc.wav
    const char* tool;  // needed to make it
  } kinds[] = {
      {"disc.wav", "true", nullptr},
      {"disc.ape", "$TOOL encode -q disc.wav -o disc.ape", nullptr},
      {"disc.flac", "flac -s -f disc.wav -o disc.flac", "flac"},
      {"disc.wv", "wavpack -q -y disc.wav -o disc.wv", "wavpack"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.file);
    if (k.tool && !Has(k.tool)) continue;
    std::string make = k.make;
    if (make.find("$TOOL") == 0) make = kTool + make.substr(5);
    ASSERT_EQ(RunShell(dir_, make).status, 0) << make;
    std::string sheet = kImageSheet;
    sheet.replace(sheet.find("disc.wav"), 8, k.file);
    Write(dir_, "image.cue", sheet);
    ExpectDiscFigures(RunJson("image.cue -j 3"));
  }
  // The FILE line names disc.wav; only disc.ape is there.
  ASSERT_EQ(RunShell(dir_, kTool + " encode -q disc.wav -o only.ape").status, 0);
  Write(dir_, "stem.cue", std::string(kImageSheet).replace(6, 8, "only.wav"));
  ExpectDiscFigures(RunJson("stem.cue -j 1"));
}

// A sheet of several files gives the figures of the image: one file per
// track with each gap in the track before (EAC's default), or in the track
// after, in formats mixed, the FILE lines naming .wav files that are FLAC.
TEST_F(Checksums, ASheetOfSeveralFiles) {
  if (!Has("flac")) GTEST_SKIP() << "flac is not installed";
  auto file = [&](const std::string& name, int64_t from, int64_t to) {
    test::WriteFileBytes(dir_.Path(name), Wav(DiscPcm(from, to)));
  };
  // Gaps with the track before: 1.wav holds track 1 and track 2's pregap.
  file("p1.wav", 0, kTrack2);
  file("p2.wav", kTrack2, kTrack3);
  file("p3.wav", kTrack3, kDiscFrames);
  ASSERT_EQ(RunShell(dir_, "flac -s --delete-input-file p2.wav && " + kTool + " encode -q p3.wav -o p3.ape && rm p3.wav")
                .status,
            0);
  Write(dir_, "previous.cue",
        "FILE \"p1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 00:08:00\n"
        "FILE \"p2.wav\" WAVE\n    INDEX 01 00:00:00\n"
        "FILE \"p3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  const Json previous = RunJson("previous.cue");
  ExpectDiscFigures(previous);
  EXPECT_EQ(previous["files"].size(), 3u);

  // Gaps with the track after: n2.wav begins with track 2's pregap.
  file("n1.wav", 0, kPregap2);
  file("n2.wav", kPregap2, kTrack3);
  file("n3.wav", kTrack3, kDiscFrames);
  Write(dir_, "next.cue",
        "FILE \"n1.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
        "FILE \"n2.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n"
        "FILE \"n3.wav\" WAVE\n  TRACK 03 AUDIO\n    INDEX 01 00:00:00\n");
  ExpectDiscFigures(RunJson("next.cue"));
  // Its log took each CRC over the file EAC wrote.
  EXPECT_EQ(Run("next.cue --log " + kLogs + "eac_gaps_next.log").status, 0);
  // The same tracks as files without a sheet: one track each.
  const Json files = RunJson("p1.wav p2.flac p3.ape");
  ASSERT_EQ(files["tracks"].size(), 3u);
  EXPECT_EQ(files["tracks"][2]["arV2"], "D1B19AB4");
  EXPECT_EQ(files["tracks"][0]["arV2"], "5CC60261");
}

// Each log: its status and what it prints of the values that differ.
TEST_F(Checksums, LogsOfBothPrograms) {
  ASSERT_EQ(RunShell(dir_, kTool + " encode -q disc.wav -o disc.ape").status, 0);
  Write(dir_, "ape.cue", std::string(kImageSheet).replace(6, 8, "disc.ape"));
  struct Case {
    const char* log;
    const char* args;
    int status;
    std::vector<std::string> out;  // lines expected on standard output
  } cases[] = {
      {"eac_match.log", "disc.cue", 0, {"track 2    Copy CRC                 64478D3F  matches", "9 of 9 values match"}},
      {"eac_changed_crc.log", "ape.cue", 2,
       {"track 2    Copy CRC                 64478D2F  differs: the audio gives 64478D3F", "8 of 9 values match, 1 differs"}},
      {"eac_v1.log", "disc.cue", 0,
       {"track 1    Copy CRC                 25659BA8  matches",
        "track 3    AccurateRip v1           636D7955  matches; the database's [796FCA99] at read offset +6"}},
      {"eac_offset6.log", "disc.cue", 2,
       {"track 2    AccurateRip v2           FDB65948  differs: the audio gives 3D84F3D5; found at read offset +6",
        "0 of 9 values match, 9 differ"}},
      {"eac_offset6.log", "disc.cue --offset 6", 0, {"9 of 9 values match"}},
      {"eac_range.log", "ape.cue", 0, {"image      Copy CRC                 20604227  matches", "5 of 5 values match"}},
      {"eac_gaps_next.log", "disc.cue", 2, {"track 1    Copy CRC                 B7824B34  differs"}},
      {"xld_match.log", "ape.cue", 0,
       {"image      CRC32 hash (skip zero)   5E916A6F  matches", "track 3    AccurateRip v1           636D7955  matches",
        "18 of 18 values match"}},
      {"xld_changed_v2.log", "disc.cue", 2,
       {"track 3    AccurateRip v2           D1B19AB5  differs: the audio gives D1B19AB4; "
        "not found at any read offset within 2940 frames"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.log) + " " + c.args);
    const ShellRun run = Run(std::string(c.args) + " --log " + kLogs + c.log);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    for (const std::string& line : c.out) EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
  }
  // The JSON report carries the same, and the offsets as numbers.
  const ShellRun json = Run("--json disc.cue --log " + kLogs + "eac_offset6.log");
  EXPECT_EQ(json.status, 2);
  const Json j = Json::parse(json.out);
  EXPECT_FALSE(j["log"]["matches"]);
  bool sawOffset = false;
  for (const Json& item : j["log"]["items"]) {
    if (item["what"] == "AccurateRip v2") {
      EXPECT_FALSE(item["matches"]);
      EXPECT_EQ(item["statedAt"], Json::array({6}));
      sawOffset = true;
    }
  }
  EXPECT_TRUE(sawOffset);
}

TEST_F(Checksums, WhatCannotBeReadIsRefusedWithItsReason) {
  test::WriteFileBytes(dir_.Path("mono.wav"), Wav(std::vector<uint8_t>(8000, 1), 1, 16, 44100));
  test::WriteFileBytes(dir_.Path("hires.wav"), Wav(std::vector<uint8_t>(6000, 1), 2, 24, 96000));
  test::WriteFileBytes(dir_.Path("rate.wav"), Wav(std::vector<uint8_t>(8000, 1), 2, 16, 48000));
  Write(dir_, "past.cue", std::string(kImageSheet) + "  TRACK 04 AUDIO\n    INDEX 01 00:31:00\n");
  Write(dir_, "missing.cue", std::string(kImageSheet).replace(6, 8, "gone.wav"));
  Write(dir_, "notes.txt", "nothing here\n");
  const struct {
    const char* args;
    const char* reason;
  } cases[] = {
      {"mono.wav", "mono.wav: 16-bit mono audio at 44100 Hz; the checksums are of CD audio"},
      {"hires.wav", "hires.wav: 24-bit 2-channel audio at 96000 Hz"},
      {"rate.wav", "at 48000 Hz"},
      {"past.cue", "track 4 starts at frame 1367100, past the end of"},
      {"missing.cue", "missing.cue:1: no audio file found for FILE \"gone.wav\""},
      {"disc.cue --log notes.txt", "notes.txt: not a log of Exact Audio Copy or X Lossless Decoder"},
      {"disc.cue --log absent.log", "absent.log: cannot open"},
      {"- < disc.wav", "standard input cannot be checked"},
      {"disc.cue --offset x", "--offset takes a number of frames from -1000000 to 1000000, not 'x'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const ShellRun run = Run(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

// A real recording as a three-track image: the tool's figures are the
// script's, and split, decode --format flac and gain keep them (a split
// track is the same audio as the image's track when the first track starts
// at the image's start).
class RealRecording : public Checksums {
 protected:
  void SetUp() override {
    Checksums::SetUp();
    for (const char* tool : {"flac", "sox"})
      if (!Has(tool)) GTEST_SKIP() << tool << " is not installed";
    if (!test::FileExists(kSamples + "loop_amen_full.flac")) GTEST_SKIP() << "the sonic-pi samples are not installed";
    // About 9 s of drums and 6 s of an ambient pad, 16-bit stereo 44.1 kHz,
    // cut to whole sectors.
    ASSERT_EQ(RunShell(dir_, "sox -D " + kSamples + "loop_amen_full.flac " + kSamples + "ambi_lunar_land.flac " +
                                 "-b 16 -e signed-integer -c 2 -r 44100 real.wav trim 0 1058400s")
                  .status,
              0);
    Write(dir_, "real.cue",
          "FILE \"real.ape\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 00:06:50\n"
          "  TRACK 03 AUDIO\n    INDEX 00 00:13:00\n    INDEX 01 00:13:20\n");
    ASSERT_EQ(RunShell(dir_, kTool + " encode -q real.wav -o real.ape").status, 0);
  }
};

TEST_F(RealRecording, FiguresAgreeWithTheScript) {
  if (!test::FileExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  const Json tool = RunJson("real.cue");
  ASSERT_EQ(RunShell(dir_, "sox real.wav -t raw real.raw").status, 0);
  Write(dir_, "job.json",
        Json({{"pcm", dir_.Path("real.raw")}, {"starts", {0, (6 * 75 + 50) * 588, (13 * 75 + 20) * 588}}, {"offset", 0}})
            .dump());
  const ShellRun script = RunShell(dir_, "/usr/bin/python3 " + test::ShellQuote(kScript) + " job.json");
  ASSERT_EQ(script.status, 0) << script.err;
  const Json want = Json::parse(script.out);
  for (size_t i = 0; i < 3; ++i) {
    for (const char* key : {"arV1", "arV2", "frame450", "crc32", "crc32NoNull", "ctdb"})
      EXPECT_EQ(tool["tracks"][i][key], want["tracks"][i][key]) << "track " << i + 1 << " " << key;
  }
  for (const char* key : {"crc32", "crc32NoNull", "ctdb", "accurateRipId", "accurateRipFile", "ctdbTocId", "freedbId"})
    EXPECT_EQ(tool[key], want[key]) << key;
}

TEST_F(RealRecording, SplitAndFlacKeepTheFigures) {
  const Json image = RunJson("real.cue");
  ASSERT_EQ(image["tracks"].size(), 3u);
  // split writes each track from its INDEX 01 to the next one's: the
  // tracks' CRC32s and, as a disc of files, every figure are the image's.
  ASSERT_EQ(RunShell(dir_, kTool + " split -q real.cue --output-dir tracks --name '%n'").status, 0)
      << RunShell(dir_, "ls tracks").out;
  const Json tracks = RunJson("tracks/01.ape tracks/02.ape tracks/03.ape");
  ASSERT_EQ(tracks["tracks"].size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i + 1);
    for (const char* key : {"crc32", "crc32NoNull", "arV1", "arV2", "frame450", "ctdb"})
      EXPECT_EQ(tracks["tracks"][i][key], image["tracks"][i][key]) << key;
  }
  // decode --format flac: the FLAC image gives the same figures.
  ASSERT_EQ(RunShell(dir_, kTool + " decode -q --format flac real.ape -o real.flac").status, 0);
  Write(dir_, "flac.cue", std::string("FILE \"real.flac\" WAVE") +
                              std::string("\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 01 "
                                          "00:06:50\n  TRACK 03 AUDIO\n    INDEX 00 00:13:00\n    INDEX 01 00:13:20\n"));
  const Json flac = RunJson("flac.cue");
  for (const char* key : {"crc32", "crc32NoNull", "ctdb", "accurateRipId", "ctdbTocId"}) EXPECT_EQ(flac[key], image[key]);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(flac["tracks"][i]["arV2"], image["tracks"][i]["arV2"]);
  // gain writes tags only.
  ASSERT_EQ(RunShell(dir_, kTool + " gain -q tracks/01.ape tracks/02.ape tracks/03.ape").status, 0);
  EXPECT_EQ(RunJson("tracks/01.ape tracks/02.ape tracks/03.ape")["tracks"], tracks["tracks"]);
}

}  // namespace
}  // namespace ape
