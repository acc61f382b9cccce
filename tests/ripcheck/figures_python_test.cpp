// Every figure of our own test vectors held against the same figure
// computed a second, independent way: rip_figures.py, a plain Python script
// that follows the definitions literally (zlib's CRC-32, Python's integers
// for the 64-bit products, hashlib's SHA-1).
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "ape/ripcheck/disc_id.h"
#include "ape/ripcheck/rip_figures.h"
#include "tests/codec/codec_test_support.h"

namespace ape {
namespace {

using Json = nlohmann::json;

// Joined to the source directory, so the script is found although the job it reads lies in a
// temporary one.
const std::string kScript = std::string(APE_SOURCE_DIR) + "/tests/ripcheck/rip_figures.py";

// Eight upper-case digits with leading zeros, 0x1A giving "0000001A": the figures are compared
// with the script's as text, so case and padding count.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

void Put(std::vector<uint8_t>* pcm, int32_t left, int32_t right) {
  for (int32_t s : {left, right}) {
    // Narrowing keeps the low 16 bits, so a value out of range wraps: 40000 is stored as -25536,
    // bytes 40 9C. Going on to unsigned makes the shift below work on the plain bit pattern.
    const auto u = static_cast<uint16_t>(static_cast<int16_t>(s));
    pcm->push_back(static_cast<uint8_t>(u & 0xFF));
    pcm->push_back(static_cast<uint8_t>(u >> 8));
  }
}

// Sector 450 of a track starting at 0 ends at 451 * 588 = 265188. The layouts below start tracks
// as late as 289999, so a smaller count would leave those starts outside the audio.
constexpr int64_t kFrames = 290000;  // room for one track past its sector 450

// The fixed seed gives the same noise on each run. A name that matches no branch falls through to
// plain noise, so a misspelt one would not be noticed.
std::vector<uint8_t> Vector(const std::string& name) {
  std::vector<uint8_t> pcm;
  std::mt19937 random(17);
  for (int64_t i = 0; i < kFrames; ++i) {
    // The remainder is 0 to 65534, so samples run from -32767 to 32767. The cast comes before the
    // subtraction, which would wrap if done unsigned.
    const auto noise = [&] { return static_cast<int32_t>(random() % 65535) - 32767; };
    if (name == "counter") {
      // Frames begin (0, 7), (1, 4), (2, 1), (3, -2); later values wrap in Put.
      Put(&pcm, static_cast<int32_t>(i), static_cast<int32_t>(-i * 3 + 7));
    } else if (name == "left zeros") {
      // Every seventh left sample zero, the right one never.
      const int32_t r = noise();
      Put(&pcm, i % 7 == 0 ? 0 : noise(), r == 0 ? 1 : r);
    } else if (name == "right zeros") {
      const int32_t l = noise();
      // Frames 0, 1, 5, 6, 10, 11 and so on have a zero right sample, so zeros also fall in
      // neighbouring frames.
      Put(&pcm, l == 0 ? 1 : l, i % 5 < 2 ? 0 : noise());
    } else if (name == "all -1") {
      // Every word 0xFFFFFFFF: the largest products, high halves in every sum.
      Put(&pcm, -1, -1);
    } else {
      Put(&pcm, noise(), noise());
    }
  }
  return pcm;
}

struct LayoutCase {
  const char* name;
  std::vector<int64_t> starts;
  int64_t offset;
};

TEST(RipFiguresPython, EveryFigureAgreesWithTheScript) {
  if (!test::FileExists("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  // Starts and offsets are in frames. The short last track has 290000 - 288000 = 2000 frames,
  // fewer than the 2940 left out at the disc's end; the last layout ends in a track of one frame.
  const LayoutCase layouts[] = {
      {"three tracks", {0, 270000, 285000}, 0},
      {"a hidden track one, read offset +6", {4410, 120000, 200000}, 6},
      {"one track, read offset -667", {0}, -667},
      {"a last track too short to count, offset +2940", {0, 288000}, 2940},
      {"tracks off sector boundaries, offset -3000", {588 * 3 + 100, 150001, 289999}, -3000},
  };
  for (const char* vector : {"counter", "left zeros", "right zeros", "all -1", "noise"}) {
    SCOPED_TRACE(vector);
    const std::vector<uint8_t> pcm = Vector(vector);
    test::TempDir dir;
    test::WriteFileBytes(dir.Path("pcm.raw"), pcm);
    for (const LayoutCase& lc : layouts) {
      SCOPED_TRACE(lc.name);
      std::vector<TrackStart> starts;
      for (size_t i = 0; i < lc.starts.size(); ++i) {
        TrackStart s;
        s.position = s.number = static_cast<int32_t>(i + 1);
        s.frame = lc.starts[i];
        starts.push_back(s);
      }
      DiscLayout layout;
      ASSERT_EQ(BuildDiscLayout({{"pcm.raw", 0, kFrames}}, starts, &layout), "");
      const DiscFigures f = ComputeDiscFigures(layout, pcm.data(), lc.offset);
      const DiscIds ids = DiscIdsOfToc(TocOfLayout(layout));

      const Json job = {{"pcm", dir.Path("pcm.raw")}, {"starts", lc.starts}, {"offset", lc.offset}};
      const std::string bytes = job.dump();
      test::WriteFileBytes(dir.Path("job.json"), std::vector<uint8_t>(bytes.begin(), bytes.end()));
      const test::ShellRun run = test::RunShell(dir, "/usr/bin/python3 " + test::ShellQuote(kScript) + " job.json");
      // Checked before parsing, so a script that failed shows its error output instead of a JSON
      // exception.
      ASSERT_EQ(run.status, 0) << run.err;
      const Json want = Json::parse(run.out);
      ASSERT_EQ(want["tracks"].size(), f.tracks.size());
      for (size_t i = 0; i < f.tracks.size(); ++i) {
        SCOPED_TRACE(i + 1);
        const Json& t = want["tracks"][i];
        EXPECT_EQ(Hex(f.tracks[i].arV1), t["arV1"]);
        EXPECT_EQ(Hex(f.tracks[i].arV2), t["arV2"]);
        // The script writes null for a track without this figure, so presence is compared first
        // and the value only where we have one.
        EXPECT_EQ(f.tracks[i].hasFrame450, !t["frame450"].is_null());
        if (f.tracks[i].hasFrame450) {
          EXPECT_EQ(Hex(f.tracks[i].frame450), t["frame450"]);
        }
        EXPECT_EQ(Hex(f.tracks[i].crc32), t["crc32"]);
        EXPECT_EQ(Hex(f.tracks[i].crc32NoNull), t["crc32NoNull"]);
        EXPECT_EQ(Hex(f.tracks[i].ctdb), t["ctdb"]);
      }
      EXPECT_EQ(Hex(f.crc32), want["crc32"]);
      EXPECT_EQ(Hex(f.crc32NoNull), want["crc32NoNull"]);
      EXPECT_EQ(Hex(f.ctdb), want["ctdb"]);
      EXPECT_EQ(ids.accurateRipId, want["accurateRipId"]);
      EXPECT_EQ(ids.accurateRipFile, want["accurateRipFile"]);
      EXPECT_EQ(Hex(ids.freedb), want["freedbId"]);
      EXPECT_EQ(ids.ctdbTocId, want["ctdbTocId"]);
    }
  }
}

}  // namespace
}  // namespace ape
