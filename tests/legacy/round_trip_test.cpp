// Whole legacy files written by the test-side writer decode bit-exactly in
// every version band, level, depth and channel count.
#include <gtest/gtest.h>

#include <ostream>

#include <memory>
#include <string>
#include <vector>

#include "legacy_file_writer.h"
#include "open_file.h"
#include "test_signals.h"

namespace ape {
namespace {
using legacy_test::LegacyFile;
using legacy_test::LegacyFileOptions;
using legacy_test::DecodeAll;
using legacy_test::Opened;

struct Config {
  int32_t version, level, channels, bits;
  bool crc;
  int32_t blocks;
  std::string Name() const {
    return "v" + std::to_string(version) + "_l" + std::to_string(level) + "_" + std::to_string(channels) +
           "ch_" + std::to_string(bits) + "bit" + (crc ? "_crc" : "_sum") + "_" + std::to_string(blocks);
  }
};
void PrintTo(const Config& c, std::ostream* os) { *os << c.Name(); }

void ExpectRoundTrip(const LegacyFileOptions& opts) {
  const LegacyFile file = legacy_test::BuildLegacyFile(opts);
  Opened o = legacy_test::OpenBytes(file.bytes);
  ASSERT_EQ(o.error, 0);
  ASSERT_NE(o.decoder, nullptr);
  EXPECT_EQ(o.decoder->GetInfo(InfoId::BlocksPerFrame), file.blocksPerFrame);
  int32_t status = 0;
  const std::vector<uint8_t> pcm = DecodeAll(*o.decoder, file.blockAlign, 4096, &status);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(pcm.size(), file.pcm.size());
  size_t firstDiff = 0;
  while (firstDiff < pcm.size() && pcm[firstDiff] == file.pcm[firstDiff]) ++firstDiff;
  EXPECT_EQ(firstDiff, pcm.size()) << "first difference at block " << firstDiff / static_cast<size_t>(file.blockAlign);
}

class SyntheticRoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(SyntheticRoundTrip, DecodesBitExactly) {
  const Config c = GetParam();
  LegacyFileOptions opts;
  opts.version = c.version;
  opts.level = c.level;
  opts.channels = c.channels;
  opts.bits = c.bits;
  opts.crc = c.crc;
  opts.samples = legacy_test::Synthetic(c.blocks, c.channels, c.bits, static_cast<uint32_t>(c.version + c.level));
  ExpectRoundTrip(opts);
}

// One version from each side of every band edge, at every level; depth,
// channel count and check kind rotate so that each band sees all of them.
// Frame counts: two full frames and a short final frame, which for some
// configurations lies below the cascade's minimum.
std::vector<Config> SyntheticConfigs() {
  const int32_t versions[] = {3100, 3319, 3320, 3599, 3600, 3699, 3700, 3799, 3800, 3801,
                              3820, 3821, 3829, 3830, 3831, 3859, 3860, 3880, 3881, 3890,
                              3900, 3909, 3910, 3920};
  const int32_t bitsCycle[] = {16, 24, 8};
  std::vector<Config> out;
  int j = 0;
  for (int32_t v : versions) {
    for (int32_t level : {1000, 2000, 3000, 4000}) {
      Config c;
      c.version = v;
      c.level = level;
      c.bits = bitsCycle[j % 3];
      c.channels = 1 + (j / 3) % 2;
      // Files from 3900 read their headers through the range reader, which
      // has no unary field: they always carry a CRC.
      c.crc = v >= 3900 || (j / 2) % 2 == 0;
      const int32_t bpf = legacy_test::BlocksPerFrameFor(v, level);
      const int32_t tail = (j % 4 == 0) ? 5 : (j % 4 == 1) ? 19 : 700;
      // The long extra-high frames (73728 blocks) are slow to write: one
      // short frame each here; the recordings cover two of them.
      c.blocks = bpf == 9216 ? 2 * bpf + tail : level == 4000 ? 2500 + tail : bpf + tail;
      out.push_back(c);
      ++j;
    }
  }
  // Single frames at and below the extra-high stage's minimum (134 values
  // with 128 weights, 262 with 256).
  for (Config c : {Config{3829, 4000, 2, 16, true, 133}, Config{3829, 4000, 1, 16, false, 134},
                   Config{3830, 4000, 2, 16, true, 261}, Config{3830, 4000, 1, 24, true, 262},
                   Config{3600, 3000, 1, 16, true, 15}, Config{3700, 3000, 1, 16, true, 19},
                   Config{3320, 1000, 2, 16, false, 2}, Config{3100, 4000, 2, 8, true, 1}}) {
    out.push_back(c);
  }
  return out;
}

INSTANTIATE_TEST_SUITE_P(Bands, SyntheticRoundTrip, ::testing::ValuesIn(SyntheticConfigs()),
                         [](const auto& p) { return p.param.Name(); });

class RecordingRoundTrip : public ::testing::TestWithParam<Config> {};

TEST_P(RecordingRoundTrip, DecodesBitExactly) {
  const Config c = GetParam();
  std::string error;
  const std::vector<int32_t> stereo = legacy_test::Recording("loop_amen.flac", c.blocks, &error);
  ASSERT_FALSE(stereo.empty()) << error;
  LegacyFileOptions opts;
  opts.version = c.version;
  opts.level = c.level;
  opts.channels = c.channels;
  opts.bits = c.bits;
  opts.crc = c.crc;
  opts.samples = legacy_test::Reshape(stereo, c.channels, c.bits);
  ExpectRoundTrip(opts);
}

INSTANTIATE_TEST_SUITE_P(
    Amen, RecordingRoundTrip,
    ::testing::Values(Config{3300, 3000, 2, 16, false, 22050}, Config{3500, 4000, 2, 16, true, 22050},
                      Config{3650, 4000, 1, 24, true, 22050}, Config{3790, 4000, 2, 16, false, 22050},
                      Config{3800, 4000, 2, 16, true, 77000}, Config{3801, 2000, 2, 16, true, 22050}, Config{3830, 3000, 1, 8, true, 22050},
                      Config{3850, 4000, 2, 16, true, 22050}, Config{3870, 1000, 2, 24, false, 22050},
                      Config{3890, 3000, 2, 16, true, 22050}, Config{3920, 4000, 2, 16, true, 77000}),
    [](const auto& p) { return p.param.Name(); });

}  // namespace
}  // namespace ape

namespace ape {
namespace {

// The optional parts of the older header layout: the extra value, the seek
// element count, the stored WAV header (or none), terminating data.
struct LayoutCase {
  const char* name;
  int32_t version;
  bool createWavHeader, seekCountField, extraHeaderValue;
  std::vector<uint8_t> terminating;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LegacyHeaderLayout : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LegacyHeaderLayout, DecodesAndForwardsTheWavParts) {
  const LayoutCase& c = GetParam();
  LegacyFileOptions opts;
  opts.version = c.version;
  opts.level = 2000;
  opts.channels = 2;
  opts.createWavHeader = c.createWavHeader;
  opts.seekCountField = c.seekCountField;
  opts.extraHeaderValue = c.extraHeaderValue;
  opts.terminating = c.terminating;
  opts.samples = legacy_test::Synthetic(9216 + 1000, 2, 16, 3);
  const LegacyFile file = legacy_test::BuildLegacyFile(opts);
  ExpectRoundTrip(opts);

  Opened o = legacy_test::OpenBytes(file.bytes);
  ASSERT_NE(o.decoder, nullptr);
  Decompressor& d = *o.decoder;
  EXPECT_EQ(d.GetInfo(InfoId::WavHeaderBytes), 44);
  std::vector<uint8_t> header(44);
  ASSERT_EQ(d.GetInfo(InfoId::WavHeaderData, InfoFromPointer(header.data()), 44), 0);
  EXPECT_EQ(std::string(header.begin() + 36, header.begin() + 40), "data");
  const auto tail = static_cast<size_t>(d.GetInfo(InfoId::WavTerminatingBytes));
  ASSERT_EQ(tail, c.terminating.size());
  std::vector<uint8_t> terminating(tail + 1);
  ASSERT_EQ(d.GetInfo(InfoId::WavTerminatingData, InfoFromPointer(terminating.data()),
                      static_cast<InfoValue>(terminating.size())),
            0);
  terminating.pop_back();
  EXPECT_EQ(terminating, c.terminating);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, LegacyHeaderLayout,
    ::testing::Values(LayoutCase{"plain3800", 3800, false, false, false, {}},
                      LayoutCase{"allOptional3800", 3800, true, true, true, {7, 7, 7}},
                      LayoutCase{"seekCount3850", 3850, false, true, false, {1, 2}},
                      LayoutCase{"extraValue3700", 3700, false, false, true, {}},
                      LayoutCase{"noWavHeader3920", 3920, true, false, false, {5}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace ape
