// Known outputs of the anti-predictor cascades on small residual arrays.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <vector>

#include "ape/legacy/anti_predictor.h"
#include "ape/legacy/extra_high.h"

namespace ape {
namespace {

// The input is taken by value because AntiPredict gets a writable pointer, and the caller's vector
// must stay as it was. The 0x5A5A5A5A filler makes a sample the predictor skipped stand out from a
// real 0. The spare last element is dropped before the return.
std::vector<int32_t> Apply(AntiPredictor& predictor, std::vector<int32_t> in) {
  std::vector<int32_t> out(in.size() + 1, 0x5A5A5A5A);
  predictor.AntiPredict(in.data(), out.data(), static_cast<int32_t>(in.size()));
  out.pop_back();
  return out;
}

// The caller must keep from + n within v.size(), as the iterators are not checked.
std::vector<int32_t> Head(const std::vector<int32_t>& v, size_t from, size_t n) {
  return std::vector<int32_t>(v.begin() + static_cast<long>(from), v.begin() + static_cast<long>(from + n));
}

TEST(AntiPredictorExamples, Fast3320WorksInPlace) {
  AntiPredictorFast3320 p;
  std::vector<int32_t> d = {5, 7, 1, 1, 1, -2};
  // The output pointer is null because the results replace the residuals in d. The first two
  // values come through unchanged, so an array of just two is left as it is.
  p.AntiPredict(d.data(), nullptr, 6);
  EXPECT_EQ(d, (std::vector<int32_t>{5, 7, 14, 20, 24, 23}));
  std::vector<int32_t> two = {5, 7};
  p.AntiPredict(two.data(), nullptr, 2);
  EXPECT_EQ(two, (std::vector<int32_t>{5, 7}));
}

TEST(AntiPredictorExamples, FastRisesLinearlyOnOnes) {
  AntiPredictorFast p;
  auto out = Apply(p, std::vector<int32_t>(40, 1));
  EXPECT_EQ(Head(out, 0, 12), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  // The 31 values, from -40 to 50, are one short of the 32 samples this predictor needs, so they
  // come back as a plain copy.
  std::vector<int32_t> short_in(31);
  for (int i = 0; i < 31; ++i) short_in[i] = i * 3 - 40;
  EXPECT_EQ(Apply(p, short_in), short_in);
}

TEST(AntiPredictorExamples, NormalBands) {
  AntiPredictorNormal normal;
  // The same input of ones tells the three classes apart: this one climbs to 8 and holds, the 3800
  // form holds at 4, and the 3320 form turns at 5 and falls.
  EXPECT_EQ(Head(Apply(normal, std::vector<int32_t>(40, 1)), 0, 12),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 8, 8, 8, 8}));
  AntiPredictorNormal3800 n3800;
  EXPECT_EQ(Apply(n3800, std::vector<int32_t>(10, 1)),
            (std::vector<int32_t>{1, 2, 3, 4, 4, 4, 4, 4, 4, 4}));
  AntiPredictorNormal3320 n3320;
  EXPECT_EQ(Apply(n3320, std::vector<int32_t>(10, 1)),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 5, 4, 2, -1, -4}));
}

TEST(AntiPredictorExamples, High3600BiasMakesZerosAudible) {
  AntiPredictorHigh3600 p;
  // Indexes 13 to 19 are compared, where silence has drifted below zero. With 16 ones the climb
  // breaks at index 13, where 12 follows 13, while 15 ones are one short of the minimum and are
  // copied.
  EXPECT_EQ(Head(Apply(p, std::vector<int32_t>(20, 0)), 13, 7),
            (std::vector<int32_t>{-1, -6, -16, -29, -43, -56, -68}));
  EXPECT_EQ(Apply(p, std::vector<int32_t>(16, 1)),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 12, 9, 3}));
  EXPECT_EQ(Apply(p, std::vector<int32_t>(15, 1)), std::vector<int32_t>(15, 1));
}

TEST(AntiPredictorExamples, High3700And3800OnZeros) {
  AntiPredictorHigh3700 p3700;
  EXPECT_EQ(Head(Apply(p3700, std::vector<int32_t>(20, 0)), 16, 4),
            (std::vector<int32_t>{-1, -5, -12, -21}));
  AntiPredictorHigh3800 p3800;
  // Unlike the 3600 and 3700 forms, this one keeps silence silent, here across 300 samples.
  EXPECT_EQ(Apply(p3800, std::vector<int32_t>(300, 0)), std::vector<int32_t>(300, 0));
}

// Below each class's minimum the output is a plain copy of the input.
struct MinimumCase {
  int level;
  int version;
  int minimum;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// MinimumCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const MinimumCase& c, std::ostream* os) {
  *os << "level " << c.level << " v" << c.version << " minimum " << c.minimum;
}

class AntiPredictorMinimum : public ::testing::TestWithParam<MinimumCase> {};

TEST_P(AntiPredictorMinimum, CopiesBelowMinimumOnly) {
  const MinimumCase c = GetParam();
  std::unique_ptr<AntiPredictor> p(CreateAntiPredictor(c.level, c.version));
  ASSERT_NE(p, nullptr);
  std::vector<int32_t> in(static_cast<size_t>(c.minimum));
  // Mixed values from -5 to 5 (-5, 2, -2, ...). Zeros would not do: High3800 turns them into
  // zeros, and the last check needs an output that differs from its input.
  for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int32_t>(i * 7 % 11) - 5;
  std::vector<int32_t> below(in.begin(), in.end() - 1);
  EXPECT_EQ(Apply(*p, below), below);
  EXPECT_NE(Apply(*p, in), in);
}

INSTANTIATE_TEST_SUITE_P(Classes, AntiPredictorMinimum,
                         ::testing::Values(MinimumCase{1000, 3310, 32}, MinimumCase{2000, 3310, 32},
                                           MinimumCase{2000, 3320, 8}, MinimumCase{2000, 3800, 8},
                                           MinimumCase{3000, 3310, 32}, MinimumCase{3000, 3320, 8},
                                           MinimumCase{3000, 3600, 16}, MinimumCase{3000, 3700, 20},
                                           MinimumCase{3000, 3800, 20}));

TEST(AntiPredictorExamples, CreateChoosesByLevelAndVersion) {
  struct Case {
    int level, version;
    bool made;
  };
  // The level has to match: 999 is not taken as 1000, and an unknown level gives null, which
  // callers must test for.
  for (Case c : {Case{1000, 3000, true}, Case{4000, 3800, true}, Case{5000, 3800, false},
                 Case{0, 3800, false}, Case{999, 3100, false}}) {
    std::unique_ptr<AntiPredictor> p(CreateAntiPredictor(c.level, c.version));
    EXPECT_EQ(p != nullptr, c.made) << c.level;
  }
  // Level 4000's object is the base: it leaves the output alone.
  std::unique_ptr<AntiPredictor> base(CreateAntiPredictor(4000, 3990));
  std::vector<int32_t> in(10, 3), out(10, 9);
  base->AntiPredict(in.data(), out.data(), 10);
  EXPECT_EQ(out, std::vector<int32_t>(10, 9));
}

TEST(ExtraHigh3800Examples, WindowDependsOnVersion) {
  struct Case {
    int version, minimum;
  };
  // At version 3829, 133 ones are copied and 134 are not; one version later the change comes at
  // 262.
  for (Case c : {Case{3829, 134}, Case{3830, 262}}) {
    std::vector<int32_t> in(static_cast<size_t>(c.minimum - 1), 1);
    std::vector<int32_t> out(in.size());
    // The routine takes a writable input, so it works on a copy and in stays intact for the
    // comparison.
    std::vector<int32_t> copy = in;
    ASSERT_TRUE(ExtraHighAntiPredict3800(copy.data(), out.data(), static_cast<int32_t>(in.size()),
                                         false, 0, c.version));
    EXPECT_EQ(out, in) << c.version;
    in.push_back(1);
    out.assign(in.size(), 0);
    copy = in;
    ASSERT_TRUE(ExtraHighAntiPredict3800(copy.data(), out.data(), static_cast<int32_t>(in.size()),
                                         false, 0, c.version));
    EXPECT_NE(out, in) << c.version;
  }
}

TEST(ExtraHighExamples, ZeroDelayPairsOnlyCopy) {
  // With zero delays every pair stage is a copy, so the cascades reduce to
  // their final high stage.
  std::vector<int32_t> residuals(100);
  for (size_t i = 0; i < residuals.size(); ++i) residuals[i] = static_cast<int32_t>((i * 37) % 23) - 11;
  const int32_t zeros[64] = {};
  struct Case {
    void (*routine)(int32_t*, int32_t*, int32_t, int32_t, const int32_t*, const int32_t*);
    // Not owned: it points at the stack objects below, which outlive the loop.
    AntiPredictor* tail;
  };
  AntiPredictorHigh high;
  AntiPredictorHigh3600 high3600;
  AntiPredictorHigh3700 high3700;
  for (Case c : {Case{ExtraHighAntiPredict, &high}, Case{ExtraHighAntiPredict3320, &high},
                 Case{ExtraHighAntiPredict3600, &high3600}, Case{ExtraHighAntiPredict3700, &high3700}}) {
    // The pair count must not change the result, and 0 leaves just the final stage. Each round
    // starts from a new copy of the residuals, since a routine may overwrite its input.
    for (int32_t pairs : {0, 1, 4}) {
      std::vector<int32_t> in = residuals, out(residuals.size());
      c.routine(in.data(), out.data(), 100, pairs, zeros, zeros);
      EXPECT_EQ(out, Apply(*c.tail, residuals)) << pairs;
    }
  }
}

}  // namespace
}  // namespace ape
