/*
 * Checks Predictor3930 and Predictor3950 through single steps with results worked out by hand and
 * through long random runs against plain models. Make returns a freshly reset predictor; each
 * Decompress call then yields one value and may adapt the weights, so a result depends on the
 * calls before it. The models repeat the level-1000 arithmetic over histories that keep growing,
 * which shows whether the classes hold their state when their windows roll. Filter setup and the
 * refusal of unsupported levels are checked as well.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "ape/common/wrap_math.h"
#include "ape/decoder/predictor.h"
#include "ape/decoder/predictor_3930.h"
#include "ape/decoder/predictor_3950.h"

namespace ape {
namespace {

template <class P>
std::unique_ptr<P> Make(int32_t level, int32_t version) {
  int32_t error = -99;
  auto p = std::make_unique<P>(&error, level, version);
  EXPECT_EQ(error, 0) << level << " " << version;
  p->Reset();
  return p;
}

// The two adaptation rules differ at zero: Sign counts 0 as positive, so the 3930 weights move
// even on an empty history, while Term gives 0 and leaves a 3950 weight alone. Term also has the
// opposite sign, which is why Model3950 subtracts it.
int32_t Sign(int32_t v) { return v >= 0 ? 1 : -1; }
int32_t Term(int32_t v) { return v == 0 ? 0 : v > 0 ? -1 : 1; }

// Plain models of the level-1000 predictors over whole histories (no
// window), to check the windowed classes across their rolls.
struct Model3930 {
  // Starts with as many zeros as a step looks back, so h[n - 4] exists on the first call.
  std::vector<int32_t> h = std::vector<int32_t>(4, 0);
  int32_t m[4] = {360, 317, -109, 98};
  int32_t previous = 0;
  int32_t Step(int32_t x) {
    const size_t n = h.size();
    const int32_t p[4] = {h[n - 1], WrapSub(h[n - 1], h[n - 2]), WrapSub(h[n - 2], h[n - 3]),
                          WrapSub(h[n - 3], h[n - 4])};
    // Unsigned arithmetic wraps modulo 2^32 without undefined behaviour; the cast before the shift
    // brings the sign back.
    uint32_t sum = 0;
    for (int i = 0; i < 4; ++i) sum += static_cast<uint32_t>(p[i]) * static_cast<uint32_t>(m[i]);
    h.push_back(WrapAdd(x, static_cast<int32_t>(sum) >> 9));
    // Uses the inputs in p taken before the push, so the weights adapt to what the prediction was
    // made from. A zero x changes nothing.
    for (int i = 0; i < 4; ++i) m[i] += x > 0 ? Sign(p[i]) : x < 0 ? -Sign(p[i]) : 0;
    previous = WrapAdd(h.back(), WrapMul(previous, 31) >> 5);
    return previous;
  }
};

struct Model3950 {
  std::vector<int32_t> y = std::vector<int32_t>(5, 0);
  std::vector<int32_t> b = std::vector<int32_t>(5, 0);
  int32_t ma[4] = {360, 317, -109, 98};
  int32_t mb[5] = {0, 0, 0, 0, 0};
  int32_t previousOther = 0;
  int32_t previous = 0;
  int32_t Step(int32_t x, int32_t other) {
    // Has to run before previousOther is overwritten, since the filter subtracts 31/32 of the
    // previous value from the new one.
    b.push_back(WrapSub(other, WrapMul(previousOther, 31) >> 5));
    previousOther = other;
    const size_t n = y.size();
    const size_t k = b.size();
    const int32_t a[4] = {y[n - 1], WrapSub(y[n - 1], y[n - 2]), WrapSub(y[n - 2], y[n - 3]),
                          WrapSub(y[n - 3], y[n - 4])};
    const int32_t bb[5] = {b[k - 1], WrapSub(b[k - 1], b[k - 2]), WrapSub(b[k - 2], b[k - 3]),
                           WrapSub(b[k - 3], b[k - 4]), WrapSub(b[k - 4], b[k - 5])};
    uint32_t predA = 0;
    uint32_t predB = 0;
    for (int i = 0; i < 4; ++i) predA += static_cast<uint32_t>(a[i]) * static_cast<uint32_t>(ma[i]);
    for (int i = 0; i < 5; ++i) predB += static_cast<uint32_t>(bb[i]) * static_cast<uint32_t>(mb[i]);
    // The other channel's sum is halved before it is added, and the total is then shifted by 10,
    // where the 3930 model shifts by 9.
    const int32_t stage2 =
        WrapAdd(x, WrapAdd(static_cast<int32_t>(predA), static_cast<int32_t>(predB) >> 1) >> 10);
    const int32_t dir = x > 0 ? 1 : x < 0 ? -1 : 0;
    for (int i = 0; i < 4; ++i) ma[i] -= dir * Term(a[i]);
    for (int i = 0; i < 5; ++i) mb[i] -= dir * Term(bb[i]);
    y.push_back(stage2);
    previous = WrapAdd(stage2, WrapMul(previous, 31) >> 5);
    return previous;
  }
};

TEST(Predictor3930, FirstPositiveResidualRaisesEveryWeight) {
  auto p = Make<Predictor3930>(1000, 3930);
  EXPECT_EQ(p->Decompress(25, 0), 25);
  // After a reset the inputs are all 0 and Sign(0) is 1, so each weight goes up by one: 360 to
  // 361, -109 to -108.
  const int32_t expected[4] = {361, 318, -108, 99};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p->Weights()[i], expected[i]);
}

TEST(Predictors, ZeroAfterResetGivesZeroAtEveryLevel) {
  for (int32_t level : {1000, 2000, 3000, 4000}) {
    EXPECT_EQ(Make<Predictor3930>(level, 3930)->Decompress(0, 0), 0) << level;
  }
  for (int32_t level : {1000, 2000, 3000, 4000, 5000}) {
    EXPECT_EQ(Make<Predictor3950>(level, 3990)->Decompress(0, 0), 0) << level;
  }
}

// Stage 3 adds (previous * 31) >> 5, which rounds toward minus infinity, and
// the stage-2 sums are shifted, not divided.
TEST(Predictors, ShiftsRoundTowardMinusInfinity) {
  struct Case {
    int32_t first;
    int32_t second3930;
    int32_t second3950;
  } cases[] = {{-1, -3, -2}, {1, 1, 0}};
  // For -1 the 3930 weights drop to 359 and 316, so the next sum is -675, and -675 >> 9 = -2 plus
  // -31 >> 5 = -1 gives -3. The 3950 weights stay, so -677 >> 10 = -1 plus -1 gives -2. Division
  // would round these towards zero.
  for (const Case& c : cases) {
    auto p30 = Make<Predictor3930>(1000, 3930);
    EXPECT_EQ(p30->Decompress(c.first, 0), c.first);
    EXPECT_EQ(p30->Decompress(0, 0), c.second3930) << c.first;
    auto p50 = Make<Predictor3950>(1000, 3950);
    EXPECT_EQ(p50->Decompress(c.first, 0), c.first);
    EXPECT_EQ(p50->Decompress(0, 0), c.second3950) << c.first;
  }
}

TEST(Predictor3950, FirstCallAdaptsOnlyTheOtherChannelWeights) {
  struct Case {
    int32_t x, other, mb0;
  } cases[] = {{7, 0, 0}, {-7, 0, 0}, {3, 5, 1}, {-3, 5, -1}, {0, 5, 0}, {3, -5, -1}};
  // The A weights stay because their history is still zero. With x = 3 and other = 5, Term(5) is
  // -1, so the first B weight goes from 0 to 1; a sign change in either x or other turns that into
  // -1.
  for (const Case& c : cases) {
    auto p = Make<Predictor3950>(1000, 3990);
    EXPECT_EQ(p->Decompress(c.x, c.other), c.x);
    EXPECT_EQ(p->WeightsB()[0], c.mb0) << c.x << " " << c.other;
    const int32_t startA[4] = {360, 317, -109, 98};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(p->WeightsA()[i], startA[i]);
  }
}

TEST(Predictor3950, ExtraHighLevelFiltersUseTheNewerRule) {
  struct Case {
    int32_t level, fileVersion, filterVersion;
    int32_t orders[3];
  } cases[] = {
      {5000, 3950, 3990, {1280, 256, 16}},
      {4000, 3950, 3950, {256, 32, 0}},
      {2000, 3960, 3960, {16, 0, 0}},
  };
  // An order of 0 stands for a slot without a filter. Level 5000 uses filter version 3990 even for
  // a 3950 file, while the other levels keep the file's version.
  for (const Case& c : cases) {
    auto p = Make<Predictor3950>(c.level, c.fileVersion);
    for (int i = 0; i < 3; ++i) {
      const NnFilter* f = p->Filter(i);
      if (c.orders[i] == 0) {
        EXPECT_EQ(f, nullptr);
        continue;
      }
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(f->Order(), c.orders[i]);
      EXPECT_EQ(f->Version(), c.filterVersion) << c.level;
    }
  }
}

TEST(Predictors, UnsupportedLevelsAreRefused) {
  struct Case {
    int32_t level, version;
    bool supported;
  } cases[] = {{5000, 3930, false}, {5000, 3949, false}, {5000, 3950, true}, {6000, 3990, false},
               {0, 3990, false},    {1500, 3930, false}, {4000, 3930, true}};
  // Level 5000 starts at 3950, so 3949 is refused. A null predictor and a non-zero error have to
  // come together.
  for (const Case& c : cases) {
    int32_t error = 0;
    std::unique_ptr<Predictor> p(CreatePredictor(c.level, c.version, &error));
    EXPECT_EQ(p != nullptr, c.supported) << c.level << " " << c.version;
    EXPECT_EQ(error == 0, c.supported);
  }
}

TEST(Predictors, MatchPlainModelsAcrossWindowRolls) {
  std::mt19937 random(3);
  auto p30 = Make<Predictor3930>(1000, 3930);
  auto p50 = Make<Predictor3950>(1000, 3990);
  // The second run starts from Reset with new models, so state left over from the first 1600 steps
  // would show as a mismatch.
  for (int run = 0; run < 2; ++run) {
    p30->Reset();
    p50->Reset();
    Model3930 m30;
    Model3950 m50;
    for (int i = 0; i < 1600; ++i) {
      const int32_t x = static_cast<int32_t>(random() % 2001) - 1000;
      const int32_t other = static_cast<int32_t>(random() % 2001) - 1000;
      // Model3930 takes no second channel, so the class must give the same result whatever `other`
      // holds.
      ASSERT_EQ(p30->Decompress(x, other), m30.Step(x)) << "3930 step " << i;
      ASSERT_EQ(p50->Decompress(x, other), m50.Step(x, other)) << "3950 step " << i;
    }
  }
}

}  // namespace
}  // namespace ape
