// The figures of a rip from their definitions' own examples, and the
// properties that hold whatever the audio: chunking, read offsets, the
// offset search against recomputing at every offset.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "ape/common/crc32.h"
#include "ape/ripcheck/crc32_combine.h"
#include "ape/ripcheck/disc_id.h"
#include "ape/ripcheck/offset_search.h"
#include "ape/ripcheck/rip_figures.h"
#include "ape/ripcheck/sha1.h"

namespace ape {
namespace {

std::vector<uint8_t> Pcm(const std::vector<std::pair<int16_t, int16_t>>& frames) {
  std::vector<uint8_t> out;
  for (const auto& [l, r] : frames) {
    for (int16_t s : {l, r}) {
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
      out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
    }
  }
  return out;
}

std::vector<uint8_t> Noise(int64_t frames, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> out(static_cast<size_t>(frames) * 4);
  for (uint8_t& b : out) b = static_cast<uint8_t>(random());
  return out;
}

// Tracks starting at the given frames, the last ending at `total`.
DiscLayout Layout(const std::vector<int64_t>& starts, int64_t total) {
  std::vector<TrackStart> s;
  for (size_t i = 0; i < starts.size(); ++i) {
    TrackStart t;
    t.position = t.number = static_cast<int32_t>(i + 1);
    t.frame = starts[i];
    s.push_back(t);
  }
  DiscLayout layout;
  EXPECT_EQ(BuildDiscLayout({{"disc.wav", 0, total}}, s, &layout), "");
  return layout;
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(v));
  return text;
}

TEST(RipFigures, TheWorkedExampleAsAMiddleTrack) {
  const std::vector<int16_t> left = {0, 16, 31, 44, 54, 61, 64, 63, 58, 49};
  const std::vector<int16_t> right = {64, 62, 56, 47, 34, 20, 4, -12, -27, -41};
  std::vector<std::pair<int16_t, int16_t>> frames(6000, {1000, -1000});  // track 1
  for (size_t i = 0; i < left.size(); ++i) frames.emplace_back(left[i], right[i]);
  frames.resize(frames.size() + 6000, {-5, 5});  // track 3
  const std::vector<uint8_t> pcm = Pcm(frames);
  const DiscFigures f = ComputeDiscFigures(Layout({0, 6000, 6010}, 12010), pcm.data());
  EXPECT_EQ(Hex(f.tracks[1].arV1), "00710B55");
  // The negative right samples of the last three frames make words past
  // 2^31: their products (multipliers 8, 9, 10) reach past 2^32, and v2 adds
  // their high halves, 7 + 8 + 9 = 0x18.
  EXPECT_EQ(Hex(f.tracks[1].arV2), "00710B6D");
  EXPECT_EQ(f.tracks[1].arFrames, 10);
  EXPECT_FALSE(f.tracks[1].hasFrame450);
}

TEST(RipFigures, SilenceGivesZerosAndTheEmptyCrc) {
  const std::vector<uint8_t> pcm(static_cast<size_t>(300000) * 4, 0);
  const DiscFigures f = ComputeDiscFigures(Layout({0, 10000, 290000}, 300000), pcm.data());
  for (const TrackFigures& t : f.tracks) {
    EXPECT_EQ(t.arV1, 0u);
    EXPECT_EQ(t.arV2, 0u);
    EXPECT_EQ(t.crc32NoNull, 0u);
    EXPECT_NE(t.crc32, 0u);
  }
  EXPECT_TRUE(f.tracks[1].hasFrame450);
  EXPECT_EQ(f.tracks[1].frame450, 0u);
  EXPECT_EQ(f.crc32NoNull, 0u);
}

// The multipliers restart at each track, and the skips hold for the first
// and last track only: a single frame of 1 at a known place shows each.
TEST(RipFigures, MultipliersAndSkipsOfEachTrack) {
  struct Case {
    const char* name;
    int64_t at;  // the frame that is (1, 0): its word is 1
    size_t track;
    uint32_t v1;  // its multiplier, or 0 where it is left out
  } cases[] = {
      {"first track, its last frame left out", 2938, 0, 0},
      {"first track, its first frame counted", 2939, 0, 2940},
      {"middle track, its first frame", 10000, 1, 1},
      {"middle track, its last frame", 19999, 1, 10000},
      {"last track, its last frame counted", 27059, 2, 7060},
      {"last track, its first frame left out", 27060, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> pcm(static_cast<size_t>(30000) * 4, 0);
    pcm[static_cast<size_t>(c.at) * 4] = 1;
    const DiscFigures f = ComputeDiscFigures(Layout({0, 10000, 20000}, 30000), pcm.data());
    EXPECT_EQ(f.tracks[c.track].arV1, c.v1);
    EXPECT_EQ(f.tracks[c.track].arV2, c.v1);
    for (size_t other = 0; other < 3; ++other)
      if (other != c.track) {
        EXPECT_EQ(f.tracks[other].arV1, 0u);
      }
  }
}

TEST(RipFigures, ShortLastTrackCountsNothingAndAOneTrackDiscSkipsBothEnds) {
  const std::vector<uint8_t> pcm = Noise(40000, 3);
  const DiscFigures shortLast = ComputeDiscFigures(Layout({0, 37061}, 40000), pcm.data());
  EXPECT_EQ(shortLast.tracks[1].arFrames, 0);
  EXPECT_EQ(shortLast.tracks[1].arV1, 0u);
  EXPECT_EQ(shortLast.tracks[1].arV2, 0u);
  const DiscFigures one = ComputeDiscFigures(Layout({0}, 40000), pcm.data());
  EXPECT_EQ(one.tracks[0].arFrames, 40000 - 2939 - 2940);
  const DiscFigures tiny = ComputeDiscFigures(Layout({0}, 5000), pcm.data());
  EXPECT_EQ(tiny.tracks[0].arFrames, 0);
  EXPECT_EQ(tiny.tracks[0].arV2, 0u);
}

// However the audio is cut into runs, at whatever read offset, the figures
// are the same as for the whole at once.
TEST(RipFigures, RunsOfAnyLengthGiveTheSameFigures) {
  const int64_t total = 300000;
  const std::vector<uint8_t> pcm = Noise(total, 7);
  const DiscLayout layout = Layout({1234, 100000, 280000}, total);
  for (int64_t offset : {int64_t{0}, int64_t{6}, int64_t{-667}, int64_t{4097}, -total - 5}) {
    SCOPED_TRACE(offset);
    const DiscFigures whole = ComputeDiscFigures(layout, pcm.data(), offset);
    DiscChecksummer sums(layout, offset);
    std::mt19937 random(11);
    for (int64_t at = 0; at < total;) {
      const int64_t n = std::min<int64_t>(total - at, 1 + random() % 9000);
      sums.Add(pcm.data() + at * 4, n);
      at += n;
    }
    const DiscFigures runs = sums.Finish();
    EXPECT_EQ(runs.crc32, whole.crc32);
    EXPECT_EQ(runs.crc32NoNull, whole.crc32NoNull);
    EXPECT_EQ(runs.ctdb, whole.ctdb);
    for (size_t i = 0; i < layout.tracks.size(); ++i) {
      EXPECT_EQ(runs.tracks[i].arV1, whole.tracks[i].arV1);
      EXPECT_EQ(runs.tracks[i].arV2, whole.tracks[i].arV2);
      EXPECT_EQ(runs.tracks[i].frame450, whole.tracks[i].frame450);
      EXPECT_EQ(runs.tracks[i].crc32, whole.tracks[i].crc32);
      EXPECT_EQ(runs.tracks[i].crc32NoNull, whole.tracks[i].crc32NoNull);
      EXPECT_EQ(runs.tracks[i].ctdb, whole.tracks[i].ctdb);
    }
  }
}

// A read offset is the audio shifted: the figures at offset N are those of
// the audio with N frames taken off one end and N zero frames added at the
// other.
TEST(RipFigures, AReadOffsetIsTheAudioShifted) {
  const int64_t total = 50000;
  const std::vector<uint8_t> pcm = Noise(total, 5);
  const DiscLayout layout = Layout({0, 20000, 30000}, total);
  for (int64_t offset : {int64_t{30}, int64_t{-30}}) {
    SCOPED_TRACE(offset);
    std::vector<uint8_t> shifted(pcm.size(), 0);
    if (offset > 0) {
      std::copy(pcm.begin() + offset * 4, pcm.end(), shifted.begin());
    } else {
      std::copy(pcm.begin(), pcm.end() + offset * 4, shifted.begin() - offset * 4);
    }
    const DiscFigures at = ComputeDiscFigures(layout, pcm.data(), offset);
    const DiscFigures moved = ComputeDiscFigures(layout, shifted.data(), 0);
    EXPECT_EQ(at.crc32, moved.crc32);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(at.tracks[i].arV2, moved.tracks[i].arV2);
      EXPECT_EQ(at.tracks[i].crc32, moved.tracks[i].crc32);
    }
  }
}

// The offset search against the figures recomputed at each offset: every
// offset it gives holds the value, and it finds the value at each offset
// where the value was taken, for a search centred at 0 and at another read
// offset, near the ends of the reach and outside the audio.
TEST(OffsetSearch, FindsWhatRecomputingAtEachOffsetFinds) {
  const int64_t total = 27000;
  const std::vector<uint8_t> pcm = Noise(total, 9);
  const DiscLayout layout = Layout({0, 9000, 18000}, total);
  for (int64_t centre : {int64_t{0}, int64_t{48}}) {
    SCOPED_TRACE(centre);
    DiscChecksummer sums(layout, centre);
    ArEdgeRecorder edges(layout, centre);
    sums.Add(pcm.data(), total);
    edges.Add(pcm.data(), total);
    const DiscFigures at = sums.Finish();
    for (size_t track = 0; track < 3; ++track) {
      for (int64_t d : {-kMaxSearchOffset, int64_t{-1}, int64_t{1}, int64_t{6}, kMaxSearchOffset}) {
        const int64_t offset = centre + d;
        SCOPED_TRACE(testing::Message() << "track " << track << " offset " << offset);
        const TrackFigures truth = ComputeDiscFigures(layout, pcm.data(), offset).tracks[track];
        const std::vector<int64_t> v1 = edges.V1Offsets(track, at.tracks[track], truth.arV1);
        EXPECT_NE(std::find(v1.begin(), v1.end(), offset), v1.end());
        for (int64_t o : v1) EXPECT_EQ(ComputeDiscFigures(layout, pcm.data(), o).tracks[track].arV1, truth.arV1) << o;

        const std::vector<int64_t> v2 = edges.V2Candidates(track, at.tracks[track], truth.arV2);
        EXPECT_NE(std::find(v2.begin(), v2.end(), offset), v2.end());
        EXPECT_LE(v2.size(), 3u);  // a short track leaves hardly any offset besides
        std::vector<ArV2Checker::Candidate> candidates;
        for (int64_t o : v2) candidates.push_back({track, o});
        ArV2Checker checker(layout, candidates);
        checker.Add(pcm.data(), total);
        const std::vector<uint32_t> exact = checker.Finish();
        for (size_t k = 0; k < v2.size(); ++k)
          EXPECT_EQ(exact[k], ComputeDiscFigures(layout, pcm.data(), v2[k]).tracks[track].arV2) << v2[k];
      }
    }
  }
}

// A value taken nowhere near is found nowhere, and the candidates for v2 of
// a long track stay few.
TEST(OffsetSearch, AValueThatIsNotThereIsNotFound) {
  const int64_t total = 44100 * 60 * 4;
  const std::vector<uint8_t> pcm = Noise(total, 13);
  const DiscLayout layout = Layout({0, total / 2}, total);
  DiscChecksummer sums(layout, 0);
  ArEdgeRecorder edges(layout, 0);
  sums.Add(pcm.data(), total);
  edges.Add(pcm.data(), total);
  const DiscFigures at = sums.Finish();
  const uint32_t far = ComputeDiscFigures(layout, pcm.data(), 5000).tracks[0].arV1;
  EXPECT_TRUE(edges.V1Offsets(0, at.tracks[0], far).empty());
  // A 2-minute track: about 5.3 million frames, so about 1 offset in 800 can
  // hold a given v2 value.
  EXPECT_LT(edges.V2Candidates(0, at.tracks[0], 0x12345678u).size(), 40u);
}

uint32_t Crc(const uint8_t* data, size_t size) { return ~Crc32Update(0xFFFFFFFFu, data, size); }

TEST(Crc32Combine, TheWholeFromItsParts) {
  const std::vector<uint8_t> bytes = Noise(40000, 21);
  for (size_t cut : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}, size_t{77777}, bytes.size()}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(Crc32Combine(Crc(bytes.data(), cut), Crc(bytes.data() + cut, bytes.size() - cut), bytes.size() - cut),
              Crc(bytes.data(), bytes.size()));
  }
}

// The disc's CRCs, put together from its parts, against one pass over the
// bytes: with a hidden track, a data track between two audio tracks (its
// frames in no track but in the image), and a first track shorter than the
// CTDB skip (the disc's CTDB range then starts in the second track).
TEST(RipFigures, TheDiscsCrcsAreThoseOfItsBytes) {
  const int64_t total = 60000;
  const std::vector<uint8_t> pcm = Noise(total, 23);
  struct Case {
    const char* name;
    std::vector<TrackStart> starts;
  };
  auto start = [](int32_t number, int64_t frame, bool audio = true) {
    TrackStart s;
    s.position = s.number = number;
    s.frame = frame;
    s.audio = audio;
    return s;
  };
  const Case cases[] = {
      {"hidden track", {start(1, 1000), start(2, 30000)}},
      {"data track between", {start(1, 0), start(2, 20000, false), start(3, 25000), start(4, 50000)}},
      {"short first track", {start(1, 0), start(2, 3000), start(3, 40000)}},
      {"one track", {start(1, 588)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiscLayout layout;
    ASSERT_EQ(BuildDiscLayout({{"disc.wav", 0, total}}, c.starts, &layout), "");
    for (int64_t offset : {int64_t{0}, int64_t{-7}, int64_t{300}}) {
      SCOPED_TRACE(offset);
      std::vector<uint8_t> shifted(pcm.size(), 0);
      for (int64_t q = 0; q < total; ++q)
        if (q + offset >= 0 && q + offset < total)
          std::copy_n(pcm.begin() + (q + offset) * 4, 4, shifted.begin() + q * 4);
      const DiscFigures f = ComputeDiscFigures(layout, pcm.data(), offset);
      EXPECT_EQ(f.crc32, Crc(shifted.data(), shifted.size()));
      EXPECT_EQ(f.files.at(0).crc32, f.crc32);
      std::vector<uint8_t> nonZero;
      for (size_t i = 0; i < shifted.size(); i += 2)
        if (shifted[i] | shifted[i + 1]) nonZero.insert(nonZero.end(), {shifted[i], shifted[i + 1]});
      EXPECT_EQ(f.crc32NoNull, Crc(nonZero.data(), nonZero.size()));
      const int64_t first = layout.tracks.front().start, n = total - first;
      const int64_t begin = first + 5880, end = std::max(begin, total - 5880 - n % 5880);
      EXPECT_EQ(f.ctdb, Crc(shifted.data() + begin * 4, static_cast<size_t>(end - begin) * 4));
      EXPECT_EQ(f.ctdbFrames, end - begin);
    }
  }
}

TEST(Sha1, KnownDigests) {
  auto hex = [](const Sha1Digest& d) {
    std::string out;
    for (uint8_t b : d) out += Hex(b).substr(6);
    return out;
  };
  EXPECT_EQ(hex(Sha1("")), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(hex(Sha1("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  EXPECT_EQ(hex(Sha1("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq")),
            "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");
  EXPECT_EQ(hex(Sha1(std::string(1000000, 'a'))), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F");
}

}  // namespace
}  // namespace ape
