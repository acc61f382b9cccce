// Every kernel form against the scalar form, on the same inputs: random
// values, values at the 16-bit extremes whose products and sums wrap, and
// pointers at every alignment the sliding history windows produce.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ape/common/nn_kernels_16.h"
#include "tests/kernels/kernel_forms.h"

namespace ape {
namespace {

constexpr int16_t kMin = -32768;
constexpr int16_t kMax = 32767;

enum class Fill { Uniform, Extremes, AllMin, AllMax, MinTimesMax, Alternating };

std::vector<int16_t> Make(Fill fill, size_t n, std::mt19937& rng, bool second) {
  std::uniform_int_distribution<int> any(kMin, kMax);
  static constexpr int16_t kEdges[] = {kMin, kMin + 1, -2, -1, 0, 1, 2, kMax - 1, kMax};
  std::uniform_int_distribution<size_t> pick(0, std::size(kEdges) - 1);
  std::vector<int16_t> v(n);
  for (size_t i = 0; i < n; ++i) {
    switch (fill) {
      case Fill::Uniform: v[i] = static_cast<int16_t>(any(rng)); break;
      case Fill::Extremes: v[i] = (rng() & 1) ? kEdges[pick(rng)] : static_cast<int16_t>(any(rng)); break;
      case Fill::AllMin: v[i] = kMin; break;
      case Fill::AllMax: v[i] = kMax; break;
      case Fill::MinTimesMax: v[i] = second ? kMax : kMin; break;
      case Fill::Alternating: v[i] = (i & 1) ? kMax : kMin; break;
    }
  }
  return v;
}

// A buffer whose data start `offset` elements past the allocation, so that
// an overread past the end is an out-of-bounds access the sanitizer reports.
struct Placed {
  std::vector<int16_t> storage;
  int32_t offset;
  Placed(const std::vector<int16_t>& values, int32_t off) : storage(off), offset(off) {
    storage.insert(storage.end(), values.begin(), values.end());
  }
  int16_t* data() { return storage.data() + offset; }
};

struct FormCase {
  const NnKernels* form;
  int32_t order;
  int32_t offset;  // in elements from the allocation's start
};

std::vector<FormCase> AllCases() {
  std::vector<FormCase> cases;
  for (const NnKernels* form : test::RunnableNnKernels()) {
    for (int32_t order : {16, 32, 48, 64, 256, 1280, 2048}) {
      for (int32_t offset : {0, 1, 3, 8, 15}) cases.push_back({form, order, offset});
    }
  }
  return cases;
}

std::string CaseName(const testing::TestParamInfo<FormCase>& info) {
  return std::string(info.param.form->name) + "_order" + std::to_string(info.param.order) + "_offset" +
         std::to_string(info.param.offset);
}

class KernelFormTest : public testing::TestWithParam<FormCase> {};

TEST_P(KernelFormTest, DotProductEqualsScalar) {
  const auto [form, order, offset] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(order * 31 + offset));
  for (Fill fill : {Fill::Uniform, Fill::Extremes, Fill::AllMin, Fill::AllMax, Fill::MinTimesMax,
                    Fill::Alternating}) {
    for (int round = 0; round < 8; ++round) {
      Placed a(Make(fill, static_cast<size_t>(order), rng, false), offset);
      Placed b(Make(fill, static_cast<size_t>(order), rng, true), (offset * 7 + 5) % 16);
      const int32_t want = ScalarNnKernels().dotProduct(a.data(), b.data(), order);
      EXPECT_EQ(form->dotProduct(a.data(), b.data(), order), want)
          << "fill " << static_cast<int>(fill) << " round " << round;
    }
  }
}

// Many adaptation steps from weights near the limits, with the directions a
// filter passes (any int32), checked after every step: the weights wrap past
// +-32767 repeatedly. Elements outside [0, n) must stay untouched.
TEST_P(KernelFormTest, AdaptWeightsEqualsScalarThroughWrapAround) {
  const auto [form, order, offset] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(order * 17 + offset));
  constexpr int32_t kDirections[] = {-1, 1, 0, -40000, 40000, INT32_MIN, INT32_MAX, -32, 32};
  constexpr int16_t kGuard = 0x5a5a;
  constexpr int32_t kGuards = 16;

  std::vector<int16_t> start = Make(Fill::Extremes, static_cast<size_t>(order), rng, false);
  std::vector<int16_t> want = start;
  std::vector<int16_t> got(static_cast<size_t>(offset), kGuard);
  got.insert(got.end(), start.begin(), start.end());
  got.insert(got.end(), kGuards, kGuard);
  int16_t* w = got.data() + offset;

  for (int step = 0; step < 300; ++step) {
    const Fill fill = (step % 3 == 0) ? Fill::Extremes : Fill::Uniform;
    Placed a(Make(fill, static_cast<size_t>(order), rng, false), (offset + step) % 16);
    const int32_t direction = kDirections[step % std::size(kDirections)];
    ScalarNnKernels().adaptWeights(want.data(), a.data(), direction, order);
    form->adaptWeights(w, a.data(), direction, order);
    ASSERT_EQ(std::vector<int16_t>(w, w + order), want) << "step " << step << " direction " << direction;
  }
  for (int32_t i = 0; i < offset; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], kGuard) << "before " << i;
  for (int32_t i = 0; i < kGuards; ++i) EXPECT_EQ(w[order + i], kGuard) << "after " << i;
}

// A group of steps in one pass against the scalar twin: every group size,
// windows at every alignment, weights driven through wrap-around, and the
// directions a filter passes (zero among them: no update for that step).
// Elements outside [0, n) must stay untouched.
TEST_P(KernelFormTest, FilterGroupEqualsScalar) {
  const auto [form, order, offset] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(order * 13 + offset));
  constexpr int32_t kDirections[] = {-1, 1, 0, -40000, 40000, INT32_MIN, INT32_MAX, -32, 32, 0, 7};
  constexpr int16_t kGuard = 0x5a5a;
  constexpr int32_t kGuards = 16;
  std::vector<int16_t> want = Make(Fill::Extremes, static_cast<size_t>(order), rng, false);
  std::vector<int16_t> got(static_cast<size_t>(offset), kGuard);
  got.insert(got.end(), want.begin(), want.end());
  got.insert(got.end(), kGuards, kGuard);
  int16_t* w = got.data() + offset;
  size_t next = 0;
  for (int round = 0; round < 60; ++round) {
    const int32_t m = 1 + round % kNnGroupSteps;
    const Fill fill = round % 4 == 0 ? Fill::Extremes : round % 4 == 1 ? Fill::AllMin : Fill::Uniform;
    // The windows of step s start s elements after those of step 0.
    Placed a(Make(fill, static_cast<size_t>(order + m), rng, false), (offset + round) % 16);
    Placed adapt(Make(round % 3 == 0 ? Fill::Extremes : Fill::Uniform, static_cast<size_t>(order + m), rng, true),
                 (offset * 3 + round) % 16);
    int32_t directions[kNnGroupSteps];
    for (int32_t s = 0; s < m; ++s) directions[s] = kDirections[next++ % std::size(kDirections)];
    int32_t wantDots[kNnGroupSteps] = {};
    int32_t gotDots[kNnGroupSteps] = {};
    ScalarNnKernels().filterGroup(want.data(), a.data(), adapt.data(), directions, m, order, wantDots);
    form->filterGroup(w, a.data(), adapt.data(), directions, m, order, gotDots);
    ASSERT_EQ(std::vector<int16_t>(w, w + order), want) << "round " << round << " steps " << m;
    for (int32_t s = 0; s < m; ++s) ASSERT_EQ(gotDots[s], wantDots[s]) << "round " << round << " step " << s;
  }
  for (int32_t i = 0; i < offset; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], kGuard) << "before " << i;
  for (int32_t i = 0; i < kGuards; ++i) EXPECT_EQ(w[order + i], kGuard) << "after " << i;
}

// The update-then-dot pass against the scalar twin, step after step
// through wrap-around, with every kind of direction; the weights and the
// sum must both agree and nothing outside [0, n) may change.
TEST_P(KernelFormTest, AdaptDotEqualsScalar) {
  const auto [form, order, offset] = GetParam();
  std::mt19937 rng(static_cast<unsigned>(order * 29 + offset));
  constexpr int32_t kDirections[] = {-1, 1, 0, -40000, 40000, INT32_MIN, INT32_MAX, -32, 32};
  constexpr int16_t kGuard = 0x5a5a;
  constexpr int32_t kGuards = 16;
  std::vector<int16_t> want = Make(Fill::Extremes, static_cast<size_t>(order), rng, false);
  std::vector<int16_t> got(static_cast<size_t>(offset), kGuard);
  got.insert(got.end(), want.begin(), want.end());
  got.insert(got.end(), kGuards, kGuard);
  int16_t* w = got.data() + offset;
  for (int step = 0; step < 200; ++step) {
    const Fill fill = step % 3 == 0 ? Fill::Extremes : step % 7 == 0 ? Fill::AllMin : Fill::Uniform;
    Placed adapt(Make(fill, static_cast<size_t>(order), rng, false), (offset + step) % 16);
    Placed a(Make(fill, static_cast<size_t>(order), rng, true), (offset * 5 + step) % 16);
    const int32_t direction = kDirections[step % std::size(kDirections)];
    const int32_t wantDot = ScalarNnKernels().adaptDot(want.data(), adapt.data(), direction, a.data(), order);
    ASSERT_EQ(form->adaptDot(w, adapt.data(), direction, a.data(), order), wantDot) << "step " << step;
    ASSERT_EQ(std::vector<int16_t>(w, w + order), want) << "step " << step;
  }
  for (int32_t i = 0; i < offset; ++i) EXPECT_EQ(got[static_cast<size_t>(i)], kGuard) << "before " << i;
  for (int32_t i = 0; i < kGuards; ++i) EXPECT_EQ(w[order + i], kGuard) << "after " << i;
}

INSTANTIATE_TEST_SUITE_P(Forms, KernelFormTest, testing::ValuesIn(AllCases()), CaseName);

#if defined(APE_NN_KERNELS_16)
// The inline 16-tap kernels the order-16 filters use, against the scalar
// form, at every alignment and through wrap-around.
TEST(InlineKernels16, EqualScalar) {
  std::mt19937 rng(16);
  constexpr int32_t kDirections[] = {-1, 1, 0, INT32_MIN, INT32_MAX};
  for (const Fill fill : {Fill::Uniform, Fill::Extremes, Fill::AllMin, Fill::MinTimesMax, Fill::Alternating}) {
    for (int32_t offset = 0; offset < 8; ++offset) {
      Placed a(Make(fill, 16, rng, false), offset);
      Placed b(Make(fill, 16, rng, true), 7 - offset);
      EXPECT_EQ(DotProduct16(a.data(), b.data()), ScalarNnKernels().dotProduct(a.data(), b.data(), 16))
          << "offset " << offset;
      for (const int32_t direction : kDirections) {
        std::vector<int16_t> want(b.data(), b.data() + 16);
        ScalarNnKernels().adaptWeights(want.data(), a.data(), direction, 16);
        Placed w(std::vector<int16_t>(b.data(), b.data() + 16), offset);
        AdaptWeights16(w.data(), a.data(), direction);
        EXPECT_EQ(std::vector<int16_t>(w.data(), w.data() + 16), want) << "direction " << direction;
      }
    }
  }
}
#endif

// Hand-computed sums where the 32-bit wrap decides the result. The first row
// is the one pair sum that overflows a multiply-add lane: 2 * 2^30 = 2^31.
TEST(KernelKnownValues, DotProductWrapsModulo2To32) {
  struct Row {
    const char* what;
    int32_t n;
    std::vector<std::pair<int16_t, int16_t>> head;  // leading (a, b); the rest are fill
    int16_t fillA, fillB;
    int32_t want;
  };
  const Row rows[] = {
      {"one lane overflows to INT32_MIN", 16, {{kMin, kMin}, {kMin, kMin}}, 0, 0, INT32_MIN},
      {"lane overflow plus one", 16, {{kMin, kMin}, {kMin, kMin}, {1, 1}}, 0, 0, INT32_MIN + 1},
      {"2048 squares of -32768 wrap to 0", 2048, {}, kMin, kMin, 0},
      {"16 of 32767 * -32768", 16, {}, kMax, kMin, 524288},
      {"1280 squares of 32767", 1280, {}, kMax, kMax, -83884800},
      {"ones", 32, {}, 1, -1, -32},
  };
  for (const NnKernels* form : test::RunnableNnKernels()) {
    for (const Row& row : rows) {
      std::vector<int16_t> a(static_cast<size_t>(row.n), row.fillA), b(static_cast<size_t>(row.n), row.fillB);
      for (size_t i = 0; i < row.head.size(); ++i) {
        a[i] = row.head[i].first;
        b[i] = row.head[i].second;
      }
      EXPECT_EQ(form->dotProduct(a.data(), b.data(), row.n), row.want) << form->name << ": " << row.what;
    }
  }
}

TEST(KernelKnownValues, AdaptWeightsDirectionAndWrap) {
  struct Row {
    const char* what;
    int16_t w, a;
    int32_t direction;
    int16_t want;
  };
  const Row rows[] = {
      {"negative direction adds", 100, 7, -1, 107},
      {"positive direction subtracts", 100, 7, 1, 93},
      {"zero direction leaves the weight", 100, 7, 0, 100},
      {"32767 + 1 wraps to -32768", kMax, 1, -5, kMin},
      {"-32768 - 1 wraps to 32767", kMin, 1, 5, kMax},
      {"-32768 + -32768 wraps to 0", kMin, kMin, INT32_MIN, 0},
      {"only the sign of the direction counts", 0, -32, INT32_MAX, 32},
  };
  for (const NnKernels* form : test::RunnableNnKernels()) {
    for (const Row& row : rows) {
      std::vector<int16_t> w(16, row.w), a(16, row.a);
      form->adaptWeights(w.data(), a.data(), row.direction, 16);
      EXPECT_EQ(w, std::vector<int16_t>(16, row.want)) << form->name << ": " << row.what;
    }
  }
}

}  // namespace
}  // namespace ape
