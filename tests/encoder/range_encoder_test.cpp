// The range coder against RangeBitReader: every residual coded must come
// back, and each segment must end exactly where the reader's EndFrame puts
// the next one, in every version band.
#include "ape/encoder/range_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "ape/common/range_bit_reader.h"
#include "ape/container/memory_file_io.h"

namespace ape {
namespace {

// Logical-stream bytes as they lie in a file: 32-bit words, little-endian,
// read from the most significant byte down.
std::vector<uint8_t> ToFileOrder(std::vector<uint8_t> logical) {
  while (logical.size() % 4 != 0) logical.push_back(0);
  for (size_t i = 0; i < logical.size(); i += 4) {
    std::swap(logical[i], logical[i + 3]);
    std::swap(logical[i + 1], logical[i + 2]);
  }
  return logical;
}

void PutWord(std::vector<uint8_t>* out, uint32_t w) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(w >> shift));
}

enum class Pattern { Zeros, Small, Wide, Jumps, Limits, Long };

std::vector<int32_t> MakeResiduals(Pattern pattern, int32_t version, uint32_t seed) {
  std::mt19937 rng(seed);
  // Before 3910 a wide base is coded in one step, which the range only
  // carries for bases of up to 23 bits.
  const int32_t wide = version < 3910 ? (1 << 21) : (1 << 29);
  std::vector<int32_t> v;
  auto uniform = [&](int32_t limit) { return std::uniform_int_distribution<int32_t>(-limit, limit)(rng); };
  switch (pattern) {
    case Pattern::Zeros: v.assign(700, 0); break;
    case Pattern::Small:
      for (int i = 0; i < 3000; ++i) v.push_back(uniform(100));
      break;
    case Pattern::Wide:
      // Large values drive the running sum up: from 3990 the pivot passes
      // 65536 and takes the two-division path.
      for (int i = 0; i < 3000; ++i) v.push_back(uniform(wide));
      break;
    case Pattern::Jumps:
      // A huge value after a run of small ones overflows the model: escape.
      for (int i = 0; i < 2000; ++i) v.push_back(i % 97 == 96 ? (i % 2 ? wide : -wide) : uniform(3));
      break;
    case Pattern::Limits:
      for (int i = 0; i < 200; ++i) {
        v.push_back(version < 3910 ? wide : (1 << 30));
        v.push_back(version < 3910 ? -wide : -(1 << 30) + 1);
        v.push_back(0);
        v.push_back(1);
        v.push_back(-1);
      }
      break;
    case Pattern::Long:
      // Longer than the reader's buffer, so it refills mid-segment.
      for (int i = 0; i < 40000; ++i) v.push_back(uniform(i % 5000 < 2500 ? 30 : 30000));
      break;
  }
  return v;
}

const char* PatternName(Pattern p) {
  switch (p) {
    case Pattern::Zeros: return "Zeros";
    case Pattern::Small: return "Small";
    case Pattern::Wide: return "Wide";
    case Pattern::Jumps: return "Jumps";
    case Pattern::Limits: return "Limits";
    case Pattern::Long: return "Long";
  }
  return "?";
}

void PrintTo(Pattern p, std::ostream* os) { *os << PatternName(p); }

using Case = std::tuple<int32_t, Pattern>;
class RangeCoderBands : public ::testing::TestWithParam<Case> {};

// Two channels' worth of residuals in two back-to-back segments, then a
// marker word and trailing junk: both segments decode, and the marker is
// read where the second segment ends.
TEST_P(RangeCoderBands, SegmentsDecodeAndEndWhereTheReaderExpects) {
  const auto [version, pattern] = GetParam();
  const std::vector<int32_t> first = MakeResiduals(pattern, version, 1);
  const std::vector<int32_t> second = MakeResiduals(pattern, version, 2);
  const uint32_t marker = 0xC0DE5EEDu;

  std::vector<uint8_t> logical;
  for (const auto* values : {&first, &second}) {
    RangeEncoder encoder(version, &logical);
    ResidualState a, b;
    encoder.Begin();
    for (size_t i = 0; i < values->size(); ++i) encoder.EncodeResidual(i % 2 ? &b : &a, (*values)[i]);
    encoder.End();
  }
  PutWord(&logical, marker);
  std::mt19937 rng(3);
  for (int i = 0; i < 64; ++i) logical.push_back(static_cast<uint8_t>(rng()));

  MemoryFileIo io(ToFileOrder(logical));
  RangeBitReader reader;
  ASSERT_EQ(0, reader.Init(&io, RangeBitReader::kBufferBytes, version));
  ASSERT_EQ(0, reader.LoadAt(0, 0));
  for (const auto* values : {&first, &second}) {
    ResidualState a, b;
    reader.ResetState(&a);
    reader.ResetState(&b);
    reader.BeginFrame();
    size_t mismatches = 0;
    for (size_t i = 0; i < values->size(); ++i) {
      if (reader.DecodeResidual(i % 2 ? &b : &a) != (*values)[i]) ++mismatches;
    }
    reader.EndFrame();
    EXPECT_EQ(0u, mismatches);
    EXPECT_FALSE(reader.Corrupt());
  }
  EXPECT_EQ(marker, reader.ReadBits(32));
}

// Runs of residuals, of one channel or pairs of two, in pieces of any
// length, give the bytes of the same residuals coded one at a time.
TEST_P(RangeCoderBands, RunsCodeAsSingleResiduals) {
  const auto [version, pattern] = GetParam();
  const std::vector<int32_t> values = MakeResiduals(pattern, version, 5);
  const size_t half = values.size() / 2;
  std::vector<uint8_t> want, pairs;
  {
    RangeEncoder encoder(version, &want);
    ResidualState a, b;
    encoder.Begin();
    for (size_t i = 0; i < half; ++i) {
      encoder.EncodeResidual(&a, values[2 * i]);
      encoder.EncodeResidual(&b, values[2 * i + 1]);
    }
    encoder.End();
    RangeEncoder again(version, &want);
    ResidualState c;
    again.Begin();
    for (size_t i = 0; i < half; ++i) again.EncodeResidual(&c, values[i]);
    again.End();
  }
  std::vector<int32_t> first(half), second(half);
  for (size_t i = 0; i < half; ++i) {
    first[i] = values[2 * i];
    second[i] = values[2 * i + 1];
  }
  constexpr size_t kPieces[] = {1, 64, 7, 256, 3, 1000};
  {
    RangeEncoder encoder(version, &pairs);
    ResidualState a, b;
    encoder.Begin();
    for (size_t at = 0, p = 0; at < half; ++p) {
      const size_t n = std::min(kPieces[p % std::size(kPieces)], half - at);
      ASSERT_TRUE(encoder.EncodeResiduals(&a, &first[at], &b, &second[at], static_cast<int32_t>(n)));
      at += n;
    }
    encoder.End();
    RangeEncoder again(version, &pairs);
    ResidualState c;
    again.Begin();
    for (size_t at = 0, p = 0; at < half; ++p) {
      const size_t n = std::min(kPieces[(p + 3) % std::size(kPieces)], half - at);
      ASSERT_TRUE(again.EncodeResiduals(&c, &values[at], nullptr, nullptr, static_cast<int32_t>(n)));
      at += n;
    }
    again.End();
  }
  EXPECT_EQ(pairs, want);
}

// A residual out of the coder's reach stops a run, which says so.
TEST(RangeCoderRuns, StopAtAResidualThatDoesNotFit) {
  std::vector<uint8_t> bytes;
  RangeEncoder encoder(3990, &bytes);
  ResidualState a, b;
  encoder.Begin();
  const int32_t fine[] = {1, -2, 3, 4};
  const int32_t bad[] = {5, 6, INT32_MIN, 7};
  EXPECT_TRUE(encoder.EncodeResiduals(&a, fine, &b, fine, 4));
  EXPECT_FALSE(encoder.EncodeResiduals(&a, fine, &b, bad, 4));
  EXPECT_FALSE(encoder.EncodeResiduals(&a, bad, nullptr, nullptr, 4));
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return "v" + std::to_string(std::get<0>(info.param)) + "_" + PatternName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    All, RangeCoderBands,
    ::testing::Combine(::testing::Values(3900, 3909, 3910, 3930, 3950, 3951, 3980, 3989, 3990),
                       ::testing::Values(Pattern::Zeros, Pattern::Small, Pattern::Wide, Pattern::Jumps,
                                         Pattern::Limits, Pattern::Long)),
    CaseName);

// The 3990 pivot switches to two divisions at 65536; the states on both
// sides start from the same sum.
TEST(RangeCoderPivot, SingleAndSplitDivisionRoundTrip) {
  const uint32_t sums[] = {2097151u, 2097152u, 1u << 26, 0xFFFFFFF0u};
  for (uint32_t sum : sums) {
    for (int32_t value : {0, 1, -1, 65535, -70000, 1 << 29, -(1 << 29)}) {
      std::vector<uint8_t> logical;
      RangeEncoder encoder(3990, &logical);
      ResidualState encState{20, sum};
      encoder.Begin();
      encoder.EncodeResidual(&encState, value);
      encoder.End();
      MemoryFileIo io(ToFileOrder(logical));
      RangeBitReader reader;
      ASSERT_EQ(0, reader.Init(&io, RangeBitReader::kBufferBytes, 3990));
      ASSERT_EQ(0, reader.LoadAt(0, 0));
      ResidualState decState{20, sum};
      reader.BeginFrame();
      EXPECT_EQ(value, reader.DecodeResidual(&decState)) << "sum " << sum;
      EXPECT_EQ(encState.sum, decState.sum);
      EXPECT_EQ(encState.k, decState.k);
    }
  }
}

// Raw-bit and symbol primitives, as the reader's DecodeBits and
// DecodeScaled + narrowing consume them.
TEST(RangeCoderPrimitives, BitsComeBackInOrder) {
  const struct {
    uint32_t value;
    uint32_t shift;
  } fields[] = {{0, 0}, {1, 1}, {0x1F, 5}, {0xFFFF, 16}, {0x1234, 16}, {0, 16}, {0x7FFF, 15}, {3, 2}};
  std::vector<uint8_t> logical;
  RangeEncoder encoder(3990, &logical);
  encoder.Begin();
  for (int round = 0; round < 50; ++round) {
    for (const auto& f : fields) encoder.EncodeBits(f.value, f.shift);
  }
  encoder.End();
  MemoryFileIo io(ToFileOrder(logical));
  RangeBitReader reader;
  ASSERT_EQ(0, reader.Init(&io, RangeBitReader::kBufferBytes, 3990));
  ASSERT_EQ(0, reader.LoadAt(0, 0));
  reader.BeginFrame();
  for (int round = 0; round < 50; ++round) {
    for (const auto& f : fields) ASSERT_EQ(f.value, reader.DecodeBits(f.shift)) << "round " << round;
  }
}

// The reader maps codes back as 0 -> 0, 1 -> 1, 2 -> -1, 3 -> 2, 4 -> -2.
TEST(RangeCoderPrimitives, ResidualCodes) {
  const struct {
    int32_t residual;
    uint32_t code;
  } cases[] = {{0, 0}, {1, 1}, {-1, 2}, {2, 3}, {-2, 4}, {1 << 30, 0x7FFFFFFFu}, {-(1 << 30) + 1, 0x7FFFFFFEu}};
  for (const auto& c : cases) EXPECT_EQ(c.code, ResidualToCode(c.residual)) << c.residual;
  EXPECT_TRUE(RangeEncoder::ResidualFits(1 << 30));
  EXPECT_FALSE(RangeEncoder::ResidualFits((1 << 30) + 1));
  EXPECT_FALSE(RangeEncoder::ResidualFits(-(1 << 30)));
}

}  // namespace
}  // namespace ape
