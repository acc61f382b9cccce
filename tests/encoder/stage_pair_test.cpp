// The paired AVX2 stage against two scalar stages stepped one value at a
// time: the residuals and the carried state after every run, for ordinary
// audio-like values and for values at the ends of the 32-bit range (every
// sum and product wraps).
#include "ape/encoder/stage_pair.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "ape/common/wrap_math.h"

namespace ape {
namespace {

struct Channel {
  Stage3950State state;
  int32_t previousOutput = 0;
};

void ScalarRun(Channel* c, const int32_t* values, const int32_t* others, int32_t* out, int32_t count) {
  Stage3950Scalar stage(c->state);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t y = WrapSub(values[i], WrapMul(c->previousOutput, 31) >> 5);
    c->previousOutput = values[i];
    out[i] = WrapSub(y, stage.Predict(others[i]));
    stage.Update(out[i], y);
  }
  stage.Save(&c->state);
}

void ExpectSameState(const Channel& a, const Channel& b, const char* what) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(a.state.a[i], b.state.a[i]) << what << " a[" << i << "]";
    EXPECT_EQ(a.state.ma[i], b.state.ma[i]) << what << " ma[" << i << "]";
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(a.state.b[i], b.state.b[i]) << what << " b[" << i << "]";
    EXPECT_EQ(a.state.mb[i], b.state.mb[i]) << what << " mb[" << i << "]";
  }
  EXPECT_EQ(a.state.previousOther, b.state.previousOther) << what;
  EXPECT_EQ(a.previousOutput, b.previousOutput) << what;
}

TEST(StagePair, Avx2EqualsTwoScalarStages) {
  if (!StagePairAvx2Usable()) GTEST_SKIP() << "no AVX2 here";
  const struct {
    const char* name;
    int32_t low, high;
  } ranges[] = {
      {"16-bit audio", -32768, 32767},
      {"quiet", -3, 3},
      {"the whole 32-bit range", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()},
  };
  std::mt19937 random(27);
  for (const auto& r : ranges) {
    std::uniform_int_distribution<int32_t> value(r.low, r.high);
    Channel scalarA, scalarB, pairA, pairB;
    for (Channel* c : {&scalarA, &scalarB, &pairA, &pairB}) ResetStage3950(&c->state);
    // Runs of several lengths, the state carried from one to the next.
    for (const int32_t count : {1, 7, 256, 3, 1000}) {
      std::vector<int32_t> valuesA(count), othersA(count), valuesB(count), othersB(count);
      for (int32_t i = 0; i < count; ++i) {
        valuesA[i] = value(random);
        othersA[i] = value(random);
        valuesB[i] = i % 50 < 5 ? 0 : value(random);  // stretches of zero residual input
        othersB[i] = valuesA[i];
      }
      std::vector<int32_t> wantA(count), wantB(count), gotA(count), gotB(count);
      ScalarRun(&scalarA, valuesA.data(), othersA.data(), wantA.data(), count);
      ScalarRun(&scalarB, valuesB.data(), othersB.data(), wantB.data(), count);
      StagePairAvx2(StageRun{&pairA.state, &pairA.previousOutput, valuesA.data(), othersA.data(), gotA.data()},
                    StageRun{&pairB.state, &pairB.previousOutput, valuesB.data(), othersB.data(), gotB.data()}, count);
      EXPECT_EQ(wantA, gotA) << r.name << ", run of " << count;
      EXPECT_EQ(wantB, gotB) << r.name << ", run of " << count;
      ExpectSameState(scalarA, pairA, r.name);
      ExpectSameState(scalarB, pairB, r.name);
    }
  }
}

}  // namespace
}  // namespace ape
