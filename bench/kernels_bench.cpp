// Throughput of each NN filter kernel form, in taps per nanosecond and per
// processor cycle, at the filter orders the codec uses. The operands slide
// through a history buffer as the filter's window does, so most loads are
// unaligned, as in decoding.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ape/common/cpu.h"
#include "ape/common/nn_kernels.h"
#include "ape/decoder/nn_filter.h"

namespace {

constexpr int32_t kWindow = 512;  // positions a history window slides over

// Cycles per nanosecond, from a chain of dependent one-cycle additions.
double EstimateGhz() {
#if defined(__x86_64__) || defined(__i386__)
  using Clock = std::chrono::steady_clock;
  double best = 0;
  for (int trial = 0; trial < 5; ++trial) {
    uint32_t x = 0;
    const auto start = Clock::now();
    for (int i = 0; i < 20000; ++i) {
      __asm__ volatile(".rept 1000\n\taddl $1, %0\n\t.endr" : "+r"(x));
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (20000.0 * 1000.0 / ns > best) best = 20000.0 * 1000.0 / ns;
  }
  return best;
#else
  return 0;
#endif
}

const double kGhz = EstimateGhz();

struct Operands {
  std::vector<int16_t> history, weights, adapt;
  explicit Operands(int32_t order) : history(kWindow + order), weights(order), adapt(kWindow + order) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(-20000, 20000), weight(-2000, 2000), sign(0, 5);
    constexpr int16_t kTerms[] = {-32, -16, -8, 8, 16, 32};
    for (auto& v : history) v = static_cast<int16_t>(sample(rng));
    for (auto& v : weights) v = static_cast<int16_t>(weight(rng));
    for (auto& v : adapt) v = kTerms[sign(rng)];
  }
};

// items_per_second counts taps, so its G/s figure is taps per nanosecond.
void Report(benchmark::State& state, int32_t order) {
  const double taps = static_cast<double>(state.iterations()) * order;
  state.SetItemsProcessed(static_cast<int64_t>(taps));
  if (kGhz > 0) state.counters["taps_per_cycle"] = benchmark::Counter(taps * 1e-9 / kGhz, benchmark::Counter::kIsRate);
}

void DotProduct(benchmark::State& state, const ape::NnKernels* form, int32_t order) {
  Operands op(order);
  int32_t pos = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(form->dotProduct(op.history.data() + pos, op.weights.data(), order));
    pos = (pos + 1) & (kWindow - 1);
  }
  Report(state, order);
}

void AdaptWeights(benchmark::State& state, const ape::NnKernels* form, int32_t order) {
  Operands op(order);
  int32_t pos = 0, direction = 1;
  for (auto _ : state) {
    form->adaptWeights(op.weights.data(), op.adapt.data() + pos, direction, order);
    benchmark::ClobberMemory();
    pos = (pos + 1) & (kWindow - 1);
    direction = -direction;
  }
  Report(state, order);
}

// One filter step: the prediction, then the weight update it is followed by.
void FilterStep(benchmark::State& state, const ape::NnKernels* form, int32_t order) {
  Operands op(order);
  int32_t pos = 0;
  for (auto _ : state) {
    const int32_t dot = form->dotProduct(op.history.data() + pos, op.weights.data(), order);
    form->adaptWeights(op.weights.data(), op.adapt.data() + pos, (dot & 2) - 1, order);
    benchmark::DoNotOptimize(dot);
    pos = (pos + 1) & (kWindow - 1);
  }
  Report(state, order);
}

// A group of kNnGroupSteps filter steps in one pass over the weights, as the
// filters of order 32 and up run them (all taps but the last 16 of each
// step); taps counted per step.
void FilterGroup(benchmark::State& state, const ape::NnKernels* form, int32_t order) {
  Operands op(order);
  constexpr int32_t m = ape::kNnGroupSteps;
  int32_t pos = 0;
  int32_t directions[m] = {1, -1, 1, 1};
  int32_t dots[m];
  for (auto _ : state) {
    form->filterGroup(op.weights.data(), op.history.data() + pos, op.adapt.data() + pos, directions, m, order, dots);
    benchmark::DoNotOptimize(dots);
    directions[pos & 3] = -directions[pos & 3];
    pos = (pos + m) & (kWindow - 1);
  }
  const double taps = static_cast<double>(state.iterations()) * order * m;
  state.SetItemsProcessed(static_cast<int64_t>(taps));
  if (kGhz > 0) state.counters["taps_per_cycle"] = benchmark::Counter(taps * 1e-9 / kGhz, benchmark::Counter::kIsRate);
}

// The encoder's pass: the previous step's update, then this step's dot
// product, in one pass over the weights.
void AdaptDot(benchmark::State& state, const ape::NnKernels* form, int32_t order) {
  Operands op(order);
  int32_t pos = 0, direction = 1;
  for (auto _ : state) {
    const int32_t dot = form->adaptDot(op.weights.data(), op.adapt.data() + pos, direction,
                                       op.history.data() + pos + 1, order);
    benchmark::DoNotOptimize(dot);
    direction = (dot & 2) - 1;
    pos = (pos + 1) & (kWindow - 1);
  }
  Report(state, order);
}

// The whole filter step as decoding runs it, with the kernels the processor
// test selects: kernels plus the sign-term and history bookkeeping.
void FilterDecompress(benchmark::State& state, int32_t order, int32_t shift) {
  int32_t error = 0;
  ape::NnFilter filter(&error, order, shift, 3990);
  if (error != 0) {
    state.SkipWithError("filter construction failed");
    return;
  }
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> residual(-3000, 3000);
  std::vector<int32_t> input(4096);
  for (auto& v : input) v = residual(rng);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(filter.Decompress(input[i]));
    i = (i + 1) & (input.size() - 1);
  }
  Report(state, order);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const ape::NnKernels*> forms{&ape::ScalarNnKernels()};
  if (ape::Sse2NnKernels() && ape::HasSse2()) forms.push_back(ape::Sse2NnKernels());
  if (ape::Avx2NnKernels() && ape::HasAvx2()) forms.push_back(ape::Avx2NnKernels());

  for (const ape::NnKernels* form : forms) {
    for (int32_t order : {16, 32, 64, 256, 1280, 2048}) {
      const std::string suffix = std::string("/") + form->name + "/" + std::to_string(order);
      benchmark::RegisterBenchmark(("DotProduct" + suffix).c_str(), DotProduct, form, order);
      benchmark::RegisterBenchmark(("AdaptWeights" + suffix).c_str(), AdaptWeights, form, order);
      benchmark::RegisterBenchmark(("FilterStep" + suffix).c_str(), FilterStep, form, order);
      benchmark::RegisterBenchmark(("FilterGroup" + suffix).c_str(), FilterGroup, form, order);
      benchmark::RegisterBenchmark(("AdaptDot" + suffix).c_str(), AdaptDot, form, order);
    }
  }
  // The (order, shift) pairs of the compression levels.
  for (auto [order, shift] : {std::pair{16, 11}, {32, 10}, {64, 11}, {256, 13}, {1280, 15}}) {
    benchmark::RegisterBenchmark(("NnFilter/" + std::to_string(order)).c_str(), FilterDecompress, order, shift);
  }
  benchmark::AddCustomContext("estimated_clock_ghz", std::to_string(kGhz));
  benchmark::AddCustomContext("selected_kernels", ape::SelectNnKernels(ape::HasMmx()).name);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
