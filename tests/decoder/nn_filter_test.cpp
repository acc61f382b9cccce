/*
 * Checks NnFilter against worked values and against ModelFilter, a slow restatement of the same
 * arithmetic that keeps its whole history. The small tests pin down single rules: accepted orders,
 * saturation of the history, and the sign terms of versions before and from 3980. The long ones
 * feed the same random input to filter and model, one value at a time or in runs, and compare
 * every output. Because each step adapts weights and history, one wrong step tends to show in
 * later outputs as well.
 */
#include "ape/decoder/nn_filter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace ape {
namespace {

std::unique_ptr<NnFilter> MakeFilter(int32_t order, int32_t shift, int32_t version) {
  int32_t error = -99;
  auto filter = std::make_unique<NnFilter>(&error, order, shift, version);
  EXPECT_EQ(error, 0);
  return filter;
}

// A plain model of the filter over whole vectors (no window, no roll), to
// check the windowed filter across its rolls.
class ModelFilter {
 public:
  // The histories start with a full order of zeros, so the first steps can look back order
  // entries, and 8 entries for the aging, without a special case.
  ModelFilter(int32_t order, int32_t shift, int32_t version)
      : order_(order), shift_(shift), version_(version), weights_(order, 0),
        input_(order, 0), adapt_(order, 0) {}

  int32_t Step(int32_t x) {
    const size_t n = input_.size();
    // Summed unsigned, so overflow wraps modulo 2^32 where signed addition would be undefined.
    uint32_t dot = 0;
    for (int32_t i = 0; i < order_; ++i) {
      dot += static_cast<uint32_t>(input_[n - order_ + i] * weights_[i]);
    }
    // Runs after the dot product, so this step's output still uses the old weights. The sign of
    // the input x, not of the output, sets the direction, and x = 0 changes nothing. The casts
    // wrap the weights to 16 bits.
    for (int32_t i = 0; i < order_; ++i) {
      const int16_t a = adapt_[n - order_ + i];
      if (x > 0) weights_[i] = static_cast<int16_t>(weights_[i] - a);
      if (x < 0) weights_[i] = static_cast<int16_t>(weights_[i] + a);
    }
    // Half a unit is added before the shift to round to nearest: with shift 11, a dot of 1024 adds
    // 1 to x and 1023 adds 0.
    const auto out = static_cast<int32_t>(
        static_cast<uint32_t>(x) +
        static_cast<uint32_t>(static_cast<int32_t>(dot + (1u << (shift_ - 1))) >> shift_));
    input_.push_back(static_cast<int16_t>(out > 32767 ? 32767 : out < -32768 ? -32768 : out));
    int16_t d;
    if (version_ >= 3980) {
      const int32_t a = out < 0 ? -out : out;
      const int16_t s = out >= 0 ? -1 : 1;
      // Uses the average from before this step, so the order of this line and the next matters.
      // With an average of 30 the limits are 90 and 40: a magnitude of 91 gives 32, 90 gives 16,
      // 40 gives 8 and 0 gives 0, with the sign opposite to the output.
      d = a > 3 * average_ ? 32 * s : a > (4 * average_) / 3 ? 16 * s : a > 0 ? 8 * s : 0;
      average_ += (a - average_) / 16;
      // n was taken before this step's term is appended, so n - 1 is the term of the step before
      // and n - 8 the one from eight steps back.
      adapt_[n - 1] = static_cast<int16_t>(adapt_[n - 1] >> 1);
      adapt_[n - 2] = static_cast<int16_t>(adapt_[n - 2] >> 1);
    } else {
      d = out == 0 ? 0 : out > 0 ? -4 : 4;
      adapt_[n - 4] = static_cast<int16_t>(adapt_[n - 4] >> 1);
    }
    adapt_[n - 8] = static_cast<int16_t>(adapt_[n - 8] >> 1);
    adapt_.push_back(d);
    return out;
  }

 private:
  int32_t order_, shift_, version_;
  int32_t average_ = 0;
  std::vector<int16_t> weights_;
  std::vector<int16_t> input_;
  std::vector<int16_t> adapt_;
};

TEST(NnFilter, RejectsOrdersThatAreNotPositiveMultiplesOf16) {
  for (int32_t order : {0, -16, 8, 24, 100}) {
    // Starts at 0 here so that a refusal has to write an error, and at -5 below so that success
    // has to write 0.
    int32_t error = 0;
    NnFilter filter(&error, order, 11, 3990);
    EXPECT_NE(error, 0) << order;
  }
  for (int32_t order : {16, 32, 64, 256, 1280}) {
    int32_t error = -5;
    NnFilter filter(&error, order, 11, 3990);
    EXPECT_EQ(error, 0) << order;
  }
}

TEST(NnFilter, FirstOutputAfterResetIsTheInput) {
  for (int32_t shift : {10, 11, 13, 15}) {
    for (int32_t x : {0, 1, -1, 1000, -70000, 2147483647}) {
      auto filter = MakeFilter(16, shift, 3990);
      // With all weights zero the dot product is 0, and the rounding half alone shifts down to 0,
      // so even the largest int32 passes unchanged.
      EXPECT_EQ(filter->Decompress(x), x) << shift << " " << x;
    }
  }
}

TEST(NnFilter, OutputIsFullWidthButHistoryIsSaturated) {
  struct Case {
    int32_t x;
    int16_t stored;
  } cases[] = {{40000, 32767}, {-40000, -32768}, {32767, 32767}, {-32768, -32768}, {12, 12}};
  for (const Case& c : cases) {
    auto filter = MakeFilter(16, 11, 3990);
    EXPECT_EQ(filter->Decompress(c.x), c.x);
    EXPECT_EQ(filter->Input(-1), c.stored) << c.x;
  }
}

TEST(NnFilter, NewRuleSignTerms) {
  struct Case {
    int32_t out;
    int32_t average;
    int16_t term;
  } cases[] = {
      {5, 0, -32},   {-5, 0, 32},   {91, 30, -32}, {90, 30, -16}, {-90, 30, 16},
      {41, 30, -16}, {40, 30, -8},  {-1, 30, 8},   {0, 30, 0},    {0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NnFilter::NewRuleSignTerm(c.out, c.average), c.term) << c.out << " " << c.average;
  }
  // Through the filter: out = 5 with a zero average stores -32, and the
  // average becomes 5 / 16 = 0.
  auto filter = MakeFilter(16, 11, 3980);
  filter->Decompress(5);
  EXPECT_EQ(filter->Adapt(-1), -32);
  EXPECT_EQ(filter->RunningAverage(), 0);
}

TEST(NnFilter, OldRuleSignTerms) {
  struct Case {
    int32_t x;
    int16_t term;
  } cases[] = {{0, 0}, {-7, 4}, {7, -4}, {40000, -4}};
  for (const Case& c : cases) {
    // 3979 is the last version under the old rule, where only the sign of the output counts: 40000
    // gives the same -4 as 7.
    auto filter = MakeFilter(32, 10, 3979);
    filter->Decompress(c.x);
    EXPECT_EQ(filter->Adapt(-1), c.term) << c.x;
  }
}

// Sign terms age: halved at ages 1, 2 and 8 (new rule) or 4 and 8 (old).
TEST(NnFilter, SignTermsAgeByArithmeticHalving) {
  auto fresh = MakeFilter(16, 11, 3990);
  fresh->Decompress(-100);  // +32
  // Zero inputs leave the weights alone and give zero outputs here, so these steps only age the
  // first term. After eight of them it is found at -9.
  for (int i = 0; i < 8; ++i) fresh->Decompress(0);
  EXPECT_EQ(fresh->Adapt(-9), 4);  // 32 -> 16 -> 8 -> 4
  auto old = MakeFilter(16, 11, 3950);
  old->Decompress(100);  // -4
  for (int i = 0; i < 8; ++i) old->Decompress(0);
  EXPECT_EQ(old->Adapt(-9), -1);  // -4 -> -2 -> -1
}

TEST(NnFilter, MatchesAPlainModelAcrossWindowRolls) {
  struct Case {
    int32_t order, shift, version;
  } cases[] = {{16, 11, 3990}, {32, 10, 3950}, {64, 11, 3930}, {256, 13, 3990}, {1280, 15, 3990}};
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<uint32_t>(c.order));
    auto filter = MakeFilter(c.order, c.shift, c.version);
    // The second run reuses the filter after Reset against a new model, so anything Reset left
    // behind would show.
    for (int run = 0; run < 2; ++run) {
      filter->Reset();
      ModelFilter model(c.order, c.shift, c.version);
      // Loud enough to saturate and to wrap the 16-bit weights.
      for (int i = 0; i < 2100; ++i) {
        const int32_t x = static_cast<int32_t>(random() % 120001) - 60000;
        ASSERT_EQ(filter->Decompress(x), model.Step(x)) << c.order << " step " << i;
      }
    }
  }
}

// Runs as the decoder calls them (groups of steps, partial groups, the
// last 16 taps held between calls, two channels' filters paired), of
// lengths that start and end anywhere in a group and across window rolls.
TEST(NnFilter, RunsAndPairedRunsMatchThePlainModel) {
  struct Case {
    int32_t order, shift, version;
  } cases[] = {{16, 11, 3990}, {32, 10, 3950}, {48, 11, 3990}, {64, 11, 3930}, {256, 13, 3990},
               {1280, 15, 3990}};
  constexpr int32_t kRuns[] = {1, 3, 4, 5, 64, 7, 2, 13, 64, 64, 31, 9, 64, 64, 64, 64, 6, 64, 64, 64};
  for (const Case& c : cases) {
    std::mt19937 random(static_cast<uint32_t>(c.order + 7));
    auto single = MakeFilter(c.order, c.shift, c.version);
    auto first = MakeFilter(c.order, c.shift, c.version);
    auto second = MakeFilter(c.order, c.shift, c.version);
    ModelFilter singleModel(c.order, c.shift, c.version);
    ModelFilter firstModel(c.order, c.shift, c.version);
    ModelFilter secondModel(c.order, c.shift, c.version);
    int32_t step = 0;
    // There is no Reset between passes. One pass is 721 steps, an odd number, so the second pass
    // meets the same run lengths at other positions in the window.
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (const int32_t count : kRuns) {
        std::vector<int32_t> a(static_cast<size_t>(count)), b(a.size()), d(a.size());
        for (int32_t i = 0; i < count; ++i) {
          // Zeros among loud values: no adaptation on some steps.
          a[i] = (random() % 5 == 0) ? 0 : static_cast<int32_t>(random() % 120001) - 60000;
          // The second channel is far quieter than the first, so a mix-up of the two filters'
          // state in the paired call would show.
          b[i] = static_cast<int32_t>(random() % 2001) - 1000;
          d[i] = static_cast<int32_t>(random() % 40001) - 20000;
        }
        // The models must run first, because the filters overwrite a, b and d in place.
        std::vector<int32_t> wantA(a.size()), wantB(a.size()), wantD(a.size());
        for (size_t i = 0; i < a.size(); ++i) {
          wantA[i] = firstModel.Step(a[i]);
          wantB[i] = secondModel.Step(b[i]);
          wantD[i] = singleModel.Step(d[i]);
        }
        NnFilter::DecompressRunPair(*first, a.data(), *second, b.data(), count);
        single->DecompressRun(d.data(), count);
        ASSERT_EQ(a, wantA) << "order " << c.order << " paired first, run from step " << step;
        ASSERT_EQ(b, wantB) << "order " << c.order << " paired second, run from step " << step;
        ASSERT_EQ(d, wantD) << "order " << c.order << " single, run from step " << step;
        step += count;
      }
    }
  }
}

}  // namespace
}  // namespace ape
