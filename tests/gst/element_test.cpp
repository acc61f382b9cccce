// apeparse ! apedec on files of every version family, read in order through
// a GstHarness (push mode) and through filesrc (pull mode): the PCM comes
// back bit for bit; a damaged frame plays as silence of its full length
// with a warning; a cut file plays what is there and warns; anything that
// is not an APE file is a clear error.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gst_fixtures.h"
#include "gst_test_support.h"

namespace gst_test {
namespace {

using ape::test::TempDir;

std::string Decode(const std::string& path) {
  return "filesrc location=\"" + path + "\" ! apeparse ! apedec ! appsink name=out";
}

std::string FormatOf(int32_t bits) {
  return bits == 8 ? "U8" : bits == 16 ? "S16LE" : "S24LE";
}

bool AnyContains(const std::vector<std::string>& texts, const std::string& part) {
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
}

std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const auto& t : texts) all += t + "\n";
  return all;
}

class VersionFamily : public ::testing::TestWithParam<FixtureKind> {};

TEST_P(VersionFamily, DecodesBitExactInPushAndPullMode) {
  TempDir dir;
  const Fixture f = MakeFixture(dir, GetParam());
  ASSERT_GE(f.frameOffsets.size(), 3u) << "the file should have at least two frames";

  const RunResult pushed = RunHarness(f.bytes, 4093);
  EXPECT_EQ("", pushed.error);
  EXPECT_TRUE(pushed.eos);
  EXPECT_TRUE(pushed.warnings.empty()) << Joined(pushed.warnings);
  EXPECT_EQ(f.pcm.size(), pushed.pcm.size());
  EXPECT_TRUE(pushed.pcm == f.pcm) << "push mode: PCM differs";
  EXPECT_NE(std::string::npos, pushed.caps.find("format=(string)" + FormatOf(f.kind.bits))) << pushed.caps;
  EXPECT_NE(std::string::npos, pushed.caps.find("channels=(int)" + std::to_string(f.kind.channels))) << pushed.caps;
  EXPECT_NE(std::string::npos, pushed.caps.find("rate=(int)" + std::to_string(f.kind.rate))) << pushed.caps;

  const RunResult pulled = RunPipeline(Decode(f.path));
  EXPECT_EQ("", pulled.error);
  EXPECT_TRUE(pulled.eos);
  EXPECT_TRUE(pulled.warnings.empty()) << Joined(pulled.warnings);
  EXPECT_EQ(f.pcm.size(), pulled.pcm.size());
  EXPECT_TRUE(pulled.pcm == f.pcm) << "pull mode: PCM differs";
}

INSTANTIATE_TEST_SUITE_P(Files, VersionFamily, ::testing::ValuesIn(VersionFamilies()),
                         [](const ::testing::TestParamInfo<FixtureKind>& p) { return p.param.name; });

// However a stream read in order is cut into buffers, the frames come out
// whole (a frame's bytes may run into the next frame's).
TEST(PushMode, AnyBufferSizeGivesTheSamePcm) {
  TempDir dir;
  for (const FixtureKind& kind : VersionFamilies()) {
    if (kind.name != "v3990_l2000_16bit_stereo" && kind.name != "v3800_l2000_16bit_stereo") continue;
    const Fixture f = MakeFixture(dir, kind);
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{1000}, size_t{65536}, f.bytes.size()}) {
      const RunResult r = RunHarness(f.bytes, chunk);
      EXPECT_EQ("", r.error) << kind.name << " chunk " << chunk;
      EXPECT_TRUE(r.pcm == f.pcm) << kind.name << " chunk " << chunk << ": PCM differs";
    }
  }
}

// Frame 1 damaged in the middle of its bytes: the whole stream keeps its
// length, frame 1 is silence, the others are intact, and one warning names
// the frame and its time.
struct DamageCase {
  const char* family;
  const char* time;  // frame 1's start as the warning writes it
};

class DamagedFrame : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFrame, PlaysAsSilenceOfFullLengthWithAWarning) {
  TempDir dir;
  FixtureKind kind;
  for (const FixtureKind& s : VersionFamilies())
    if (s.name == GetParam().family) kind = s;
  ASSERT_FALSE(kind.name.empty());
  const Fixture good = MakeFixture(dir, kind);
  Bytes bad = good.bytes;
  bad[(good.frameOffsets[1] + good.frameOffsets[2]) / 2] ^= 0x5A;
  ape::test::WriteFileBytes(dir.Path("bad.ape"), bad);

  Bytes expected = good.pcm;
  const size_t frameBytes = static_cast<size_t>(good.blocksPerFrame) * good.blockAlign;
  // The decoder's silence: 0x7F for 8-bit samples, zero otherwise.
  std::fill(expected.begin() + frameBytes, expected.begin() + std::min(2 * frameBytes, expected.size()),
            kind.bits == 8 ? 0x7F : 0);

  const RunResult pushed = RunHarness(bad, 10000);
  const RunResult pulled = RunPipeline(Decode(dir.Path("bad.ape")));
  for (const RunResult* r : {&pushed, &pulled}) {
    const char* mode = r == &pushed ? "push" : "pull";
    EXPECT_EQ("", r->error) << mode;
    EXPECT_TRUE(r->eos) << mode;
    ASSERT_EQ(1u, r->warnings.size()) << mode << ": " << Joined(r->warnings);
    EXPECT_NE(std::string::npos, r->warnings[0].find(std::string("Frame 1 at ") + GetParam().time))
        << r->warnings[0];
    EXPECT_NE(std::string::npos, r->warnings[0].find("silence")) << r->warnings[0];
    EXPECT_EQ(expected.size(), r->pcm.size()) << mode;
    EXPECT_TRUE(r->pcm == expected) << mode << ": frames other than 1 differ, or frame 1 is not silence";
  }
}

INSTANTIATE_TEST_SUITE_P(Families, DamagedFrame,
                         ::testing::Values(DamageCase{"v3990_l2000_16bit_stereo", "0:00:00.092"},
                                           DamageCase{"v3990_l1000_8bit_stereo", "0:00:00.092"},
                                           DamageCase{"v3950_l4000_16bit_stereo", "0:00:06.687"},
                                           DamageCase{"v3800_l2000_16bit_stereo", "0:00:00.208"}),
                         [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.family); });

// A file cut inside frame 2: frames 0 and 1 play, a warning says what is
// missing, and the stream ends normally.
TEST(TruncatedFile, PlaysWhatIsThereAndWarns) {
  TempDir dir;
  for (const FixtureKind& kind : VersionFamilies()) {
    if (kind.name != "v3990_l2000_16bit_stereo" && kind.name != "v3800_l2000_16bit_stereo") continue;
    const Fixture f = MakeFixture(dir, kind);
    ASSERT_GE(f.frameOffsets.size(), 4u);
    const Bytes cut(f.bytes.begin(), f.bytes.begin() + static_cast<long>((f.frameOffsets[2] + f.frameOffsets[3]) / 2));
    const std::string path = dir.Path(kind.name + "-cut.ape");
    ape::test::WriteFileBytes(path, cut);
    const size_t playable = 2 * static_cast<size_t>(f.blocksPerFrame) * f.blockAlign;
    const Bytes expected(f.pcm.begin(), f.pcm.begin() + static_cast<long>(playable));

    const RunResult pushed = RunHarness(cut, 8192);
    const RunResult pulled = RunPipeline(Decode(path));
    for (const RunResult* r : {&pushed, &pulled}) {
      const std::string mode = kind.name + (r == &pushed ? " push" : " pull");
      EXPECT_EQ("", r->error) << mode;
      EXPECT_TRUE(r->eos) << mode;
      EXPECT_TRUE(AnyContains(r->warnings, "cut short")) << mode << ": " << Joined(r->warnings);
      EXPECT_TRUE(AnyContains(r->warnings, "frame 2 of")) << mode << ": " << Joined(r->warnings);
      EXPECT_TRUE(r->pcm == expected) << mode << ": got " << r->pcm.size() << " bytes, expected " << expected.size();
    }
  }
}

// What cannot be played is one clear error, in either mode, and never a
// hang: other formats, an empty stream, a header cut short, a header whose
// values are nonsense.
TEST(NotApe, IsAClearErrorOnTheBus) {
  TempDir dir;
  const Fixture f = MakeFixture(dir, VersionFamilies()[0]);
  Bytes wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  wav.resize(2000, 0);
  Bytes text(5000, 'x');
  Bytes headerOnly(f.bytes.begin(), f.bytes.begin() + 20);
  Bytes nonsense = f.bytes;
  std::fill(nonsense.begin() + 8, nonsense.begin() + 200, 0xFF);
  struct Case {
    const char* name;
    const Bytes* bytes;
    const char* message;  // part of the error's text
  };
  const Case cases[] = {
      {"wav", &wav, "not an APE file"},
      {"text", &text, "not an APE file"},
      {"cut-header", &headerOnly, "ends inside its header"},
      {"nonsense-header", &nonsense, "APE"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Path(std::string(c.name) + ".ape");
    ape::test::WriteFileBytes(path, *c.bytes);
    const RunResult pushed = RunHarness(*c.bytes, 512);
    const RunResult pulled = RunPipeline(Decode(path));
    for (const RunResult* r : {&pushed, &pulled}) {
      const std::string mode = std::string(c.name) + (r == &pushed ? " push" : " pull");
      EXPECT_FALSE(r->timedOut) << mode;
      EXPECT_NE(std::string::npos, r->error.find(c.message)) << mode << ": \"" << r->error << "\"";
      EXPECT_TRUE(r->pcm.empty()) << mode;
    }
  }
  // An empty file never reaches the parser's header code with bytes.
  ape::test::WriteFileBytes(dir.Path("empty.ape"), {});
  const RunResult empty = RunPipeline(Decode(dir.Path("empty.ape")));
  EXPECT_FALSE(empty.timedOut);
  EXPECT_FALSE(empty.error.empty());
}

}  // namespace
}  // namespace gst_test
