// The two forms of the 3950 predictors' adaptive stage give the same
// predictions and the same state, value after value, also where products,
// sums and weights wrap around 32 bits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "ape/common/predictor_stage_3950.h"

namespace ape {
namespace {

#if defined(APE_STAGE3950_SSE2)
// Kinds of values fed to both forms: Full covers all 32-bit values, Extremes picks the int32_t
// limits and values around zero, and Zeros is mostly 0, with a quarter of the draws taken from
// -3..3.
enum class Inputs { Small, Full, Extremes, Zeros };

struct Case {
  // Becomes part of the test name, so it must be unique and made of letters, digits or
  // underscores.
  const char* name;
  Inputs inputs;
};

int32_t Draw(Inputs inputs, std::mt19937& rng) {
  static constexpr int32_t kEdges[] = {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 65535, INT32_MAX - 1, INT32_MAX};
  switch (inputs) {
    case Inputs::Small: return static_cast<int32_t>(rng() % 4001) - 2000;
    case Inputs::Full: return static_cast<int32_t>(rng());
    case Inputs::Extremes: return kEdges[rng() % std::size(kEdges)];
    case Inputs::Zeros: return (rng() % 4 == 0) ? static_cast<int32_t>(rng() % 7) - 3 : 0;
  }
  return 0;
}

class StageForms : public ::testing::TestWithParam<Case> {};

TEST_P(StageForms, Sse2EqualsScalar) {
  // The fixed seed makes a reported step reproducible.
  std::mt19937 rng(11);
  Stage3950State start;
  ResetStage3950(&start);
  Stage3950Scalar scalar(start);
  Stage3950Sse2 sse2(start);
  for (int step = 0; step < 5000; ++step) {
    const int32_t other = Draw(GetParam().inputs, rng);
    const int32_t x = Draw(GetParam().inputs, rng);
    const int32_t p = scalar.Predict(other);
    // Stops at the first difference, because later steps would build on states that have already
    // diverged.
    ASSERT_EQ(sse2.Predict(other), p) << "step " << step;
    // The output is the input plus the prediction, wrapped to 32 bits; both forms adapt from this
    // same pair.
    const int32_t y = WrapAdd(x, p);
    scalar.Update(x, y);
    sse2.Update(x, y);
    if (step % 97 == 0) {
      // Saving and reloading the register form keeps its state whole.
      Stage3950State a{}, b{};
      scalar.Save(&a);
      sse2.Save(&b);
      ASSERT_EQ(0, std::memcmp(a.a, b.a, sizeof(a.a))) << "step " << step;
      ASSERT_EQ(0, std::memcmp(a.b, b.b, sizeof(a.b))) << "step " << step;
      ASSERT_EQ(0, std::memcmp(a.ma, b.ma, sizeof(a.ma))) << "step " << step;
      ASSERT_EQ(0, std::memcmp(a.mb, b.mb, sizeof(a.mb))) << "step " << step;
      ASSERT_EQ(a.previousOther, b.previousOther) << "step " << step;
      // The scalar form runs on without a reload, so anything lost in this round trip shows up as
      // a differing prediction or state later.
      sse2 = Stage3950Sse2(b);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, StageForms,
                         ::testing::Values(Case{"Small", Inputs::Small}, Case{"Full", Inputs::Full},
                                           Case{"Extremes", Inputs::Extremes}, Case{"Zeros", Inputs::Zeros}),
                         [](const ::testing::TestParamInfo<Case>& p) { return std::string(p.param.name); });
#endif

}  // namespace
}  // namespace ape
