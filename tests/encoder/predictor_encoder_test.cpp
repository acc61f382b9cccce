// Predictor encoders against the decoder's predictors: the residuals the
// encoder gives, fed with the same other-channel inputs, must decode to the
// original values, in every version band and at every level.
#include "ape/encoder/predictor_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ape/decoder/predictor.h"

namespace ape {
namespace {

using Case = std::tuple<int32_t, int32_t>;  // version, level
class PredictorPairs : public ::testing::TestWithParam<Case> {};

TEST_P(PredictorPairs, DecompressUndoesCompress) {
  const auto [version, level] = GetParam();
  std::unique_ptr<PredictorEncoder> encoder = CreatePredictorEncoder(level, version);
  ASSERT_NE(nullptr, encoder);
  int32_t error = 0;
  std::unique_ptr<Predictor> decoder(CreatePredictor(level, version, &error));
  ASSERT_NE(nullptr, decoder);
  ASSERT_EQ(0, error);

  // Values of 24-bit side channels (up to 2^25), an other-channel input,
  // and more than one 512-value window so that the histories roll.
  std::mt19937 rng(5);
  std::uniform_int_distribution<int32_t> noise(-300, 300);
  const size_t n = 1700;
  std::vector<int32_t> values(n), others(n);
  for (size_t i = 0; i < n; ++i) {
    values[i] = static_cast<int32_t>(16000000 * std::sin(i * 0.02) + 9000000 * std::sin(i * 0.31)) + noise(rng);
    others[i] = static_cast<int32_t>(7000000 * std::cos(i * 0.017)) + noise(rng);
    if (i % 400 == 399) values[i] = -values[i];
  }
  for (int pass = 0; pass < 2; ++pass) {
    encoder->Reset();
    decoder->Reset();
    size_t mismatches = 0;
    for (size_t i = 0; i < n; ++i) {
      const int32_t residual = encoder->Compress(values[i], others[i]);
      if (decoder->Decompress(residual, others[i]) != values[i]) ++mismatches;
    }
    EXPECT_EQ(0u, mismatches) << "pass " << pass;
  }
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (int32_t version : {3930, 3949, 3950, 3979, 3980, 3990}) {
    for (int32_t level : {1000, 2000, 3000, 4000, 5000}) {
      if (level == 5000 && version < 3950) continue;
      cases.emplace_back(version, level);
    }
  }
  return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return "v" + std::to_string(std::get<0>(info.param)) + "_l" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(All, PredictorPairs, ::testing::ValuesIn(AllCases()), CaseName);

TEST(PredictorEncoder, RefusesWhatTheDecoderCannotBuild) {
  const struct {
    int32_t level;
    int32_t version;
  } refused[] = {{5000, 3930}, {5000, 3949}, {1500, 3990}, {0, 3990}, {6000, 3990}, {2000, 3920}};
  for (const auto& c : refused) {
    EXPECT_EQ(nullptr, CreatePredictorEncoder(c.level, c.version)) << c.level << " / " << c.version;
  }
}

}  // namespace
}  // namespace ape
