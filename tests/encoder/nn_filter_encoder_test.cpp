// NnFilterEncoder against NnFilter: feeding the decoder the encoder's
// outputs must reproduce the encoder's inputs exactly, for every filter
// shape and both adaptation rules, across rolls, saturation and resets.
#include "ape/encoder/nn_filter_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "ape/decoder/nn_filter.h"

namespace ape {
namespace {

struct FilterCase {
  int32_t order;
  int32_t shift;
  int32_t version;
};

// A loud tone that overshoots 16 bits (the stored history saturates) with
// noise, a silent stretch and single-sample spikes.
std::vector<int32_t> Signal(size_t n) {
  std::mt19937 rng(11);
  std::uniform_int_distribution<int32_t> noise(-2000, 2000);
  std::vector<int32_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<int32_t>(45000 * std::sin(i * 0.013)) + noise(rng);
    if (i % 1000 >= 900) v[i] = 0;
    if (i % 777 == 0) v[i] = (i % 2) ? 8000000 : -8000000;
  }
  return v;
}

class NnFilterPairs : public ::testing::TestWithParam<FilterCase> {};

TEST_P(NnFilterPairs, DecompressUndoesCompress) {
  const FilterCase c = GetParam();
  bool ok = false;
  NnFilterEncoder encoder(&ok, c.order, c.shift, c.version);
  ASSERT_TRUE(ok);
  int32_t error = -1;
  NnFilter decoder(&error, c.order, c.shift, c.version);
  ASSERT_EQ(0, error);

  const std::vector<int32_t> outputs = Signal(4000);
  for (int pass = 0; pass < 2; ++pass) {
    // A reset on both sides starts over from the same state.
    encoder.Reset();
    decoder.Reset();
    size_t mismatches = 0;
    for (int32_t out : outputs) {
      if (decoder.Decompress(encoder.Compress(out)) != out) ++mismatches;
    }
    EXPECT_EQ(0u, mismatches) << "pass " << pass;
  }
}

// Runs as the encoder calls them (single and paired, of lengths that end
// anywhere, across rolls) give the inputs of one step at a time.
TEST_P(NnFilterPairs, RunsEqualSingleSteps) {
  const FilterCase c = GetParam();
  bool ok = true;
  bool each = false;
  NnFilterEncoder stepper(&each, c.order, c.shift, c.version);
  ok = ok && each;
  NnFilterEncoder secondStepper(&each, c.order, c.shift, c.version);
  ok = ok && each;
  NnFilterEncoder single(&each, c.order, c.shift, c.version);
  ok = ok && each;
  NnFilterEncoder first(&each, c.order, c.shift, c.version);
  ok = ok && each;
  NnFilterEncoder second(&each, c.order, c.shift, c.version);
  ASSERT_TRUE(ok && each);

  const std::vector<int32_t> outputs = Signal(3000);
  constexpr size_t kRuns[] = {1, 2, 17, 256, 5, 256, 256, 100, 3, 256, 511, 1};
  size_t at = 0;
  for (size_t r = 0; at < outputs.size(); ++r) {
    const size_t count = std::min(kRuns[r % std::size(kRuns)], outputs.size() - at);
    std::vector<int32_t> a(outputs.begin() + at, outputs.begin() + at + count), b(a), d(a);
    std::vector<int32_t> wantA(count), wantB(count);
    for (size_t i = 0; i < count; ++i) {
      wantA[i] = stepper.Compress(a[i]);
      // The second channel: the same signal, inverted and halved.
      b[i] = -a[i] / 2;
      wantB[i] = secondStepper.Compress(b[i]);
    }
    single.CompressRun(d.data(), static_cast<int32_t>(count));
    NnFilterEncoder::CompressRunPair(first, a.data(), second, b.data(), static_cast<int32_t>(count));
    ASSERT_EQ(d, wantA) << "single run from " << at;
    ASSERT_EQ(a, wantA) << "paired first run from " << at;
    ASSERT_EQ(b, wantB) << "paired second run from " << at;
    at += count;
  }
}

const FilterCase kFilters[] = {
    {16, 11, 3950}, {16, 11, 3990}, {32, 10, 3970}, {32, 10, 3980}, {64, 11, 3930},
    {64, 11, 3990}, {256, 13, 3979}, {256, 13, 3990}, {1280, 15, 3990},
};

std::string FilterName(const ::testing::TestParamInfo<FilterCase>& info) {
  return "order" + std::to_string(info.param.order) + "_shift" + std::to_string(info.param.shift) + "_v" +
         std::to_string(info.param.version);
}

INSTANTIATE_TEST_SUITE_P(All, NnFilterPairs, ::testing::ValuesIn(kFilters), FilterName);

TEST(NnFilterEncoder, RefusesOrdersThatAreNotMultiplesOf16) {
  for (int32_t order : {0, -16, 8, 24}) {
    bool ok = true;
    NnFilterEncoder encoder(&ok, order, 11, 3990);
    EXPECT_FALSE(ok) << order;
  }
}

}  // namespace
}  // namespace ape
