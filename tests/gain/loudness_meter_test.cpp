// The loudness meter on signals whose loudness is known from the
// definition: a 1 kHz sine of amplitude A on both channels of a stereo
// stream measures 20 log10(A) LUFS (half as much power, -3.01 LU, on one
// channel), in every sample width; peaks as fractions of full scale; the
// streams too short or too quiet to be measured.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/gain/loudness_meter.h"

namespace {

using ape::Loudness;
using ape::LoudnessMeter;
using ape::PcmLayout;

// Interleaved little-endian PCM of `seconds` of a sine (amplitude in dBFS)
// on every channel, or of silence at -inf.
std::vector<uint8_t> Sine(const PcmLayout& layout, double amplitudeDb, double seconds, double hz = 1000) {
  const auto blocks = static_cast<int64_t>(seconds * layout.sampleRate);
  const int32_t width = layout.bitsPerSample / 8;
  const double full = std::ldexp(1.0, layout.bitsPerSample - 1);
  const double amplitude = std::isinf(amplitudeDb) ? 0 : std::pow(10.0, amplitudeDb / 20);
  std::vector<uint8_t> pcm;
  for (int64_t n = 0; n < blocks; ++n) {
    const double x = amplitude * std::sin(2 * M_PI * hz * static_cast<double>(n) / layout.sampleRate);
    auto value = std::min(static_cast<int64_t>(std::lround(x * full)), static_cast<int64_t>(full) - 1);
    if (layout.bitsPerSample == 8) value += 128;
    for (int32_t c = 0; c < layout.channels; ++c) {
      for (int32_t b = 0; b < width; ++b) pcm.push_back(static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * b)));
    }
  }
  return pcm;
}

std::unique_ptr<LoudnessMeter> Meter(const PcmLayout& layout, ape::PeakKind peak = ape::PeakKind::Sample) {
  std::string error;
  auto meter = LoudnessMeter::Create(layout, peak, &error);
  EXPECT_NE(meter, nullptr) << error;
  return meter;
}

Loudness Measure(const PcmLayout& layout, const std::vector<uint8_t>& pcm, size_t chunkBlocks = 0) {
  auto meter = Meter(layout);
  if (!meter) return {};
  const size_t align = static_cast<size_t>(layout.BlockAlign());
  const size_t blocks = pcm.size() / align;
  const size_t step = chunkBlocks == 0 ? blocks : chunkBlocks;
  for (size_t at = 0; at < blocks; at += step) {
    EXPECT_TRUE(meter->Add(pcm.data() + at * align, std::min(step, blocks - at)));
  }
  return meter->Result();
}

class LoudnessMeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!LoudnessMeter::Available()) GTEST_SKIP() << "this build measures no loudness";
  }
};

TEST_F(LoudnessMeterTest, SineOfKnownLoudnessInEveryWidth) {
  const struct {
    int32_t bits, channels, rate;
    double amplitudeDb, lufs;
  } cases[] = {
      {16, 2, 48000, -23, -23},        {16, 2, 44100, -23, -23},    {24, 2, 48000, -23, -23},
      {32, 2, 48000, -23, -23},        {24, 1, 44100, -20, -23.01}, {16, 1, 48000, -10, -13.01},
      {8, 2, 44100, -6, -6},           {8, 1, 48000, -6, -9.01},    {16, 2, 96000, -3, -3},
  };
  for (const auto& c : cases) {
    const PcmLayout layout{c.channels, c.rate, c.bits};
    const Loudness l = Measure(layout, Sine(layout, c.amplitudeDb, 3), 1000);
    const std::string label = std::to_string(c.bits) + "-bit, " + std::to_string(c.channels) + " channels, " +
                              std::to_string(c.rate) + " Hz";
    ASSERT_EQ(l.state, Loudness::State::Measured) << label;
    EXPECT_NEAR(l.lufs, c.lufs, 0.05) << label;
    EXPECT_NEAR(l.peak, std::pow(10.0, c.amplitudeDb / 20), c.bits == 8 ? 0.01 : 1e-4) << label;
    EXPECT_EQ(l.blocks, 3 * c.rate) << label;
  }
}

TEST_F(LoudnessMeterTest, HowTheStreamIsCutIntoRunsDoesNotMatter) {
  const PcmLayout layout{2, 44100, 24};
  const std::vector<uint8_t> pcm = Sine(layout, -14, 2.5, 440);
  const Loudness whole = Measure(layout, pcm);
  for (size_t chunk : {1u, 7u, 4095u, 4096u, 4097u}) {
    const Loudness cut = Measure(layout, pcm, chunk);
    EXPECT_EQ(cut.lufs, whole.lufs) << chunk;
    EXPECT_EQ(cut.peak, whole.peak) << chunk;
  }
}

TEST_F(LoudnessMeterTest, FullScaleSamplesArePeakOne) {
  // The most negative sample of each width is full scale; the most
  // positive one a step short of it.
  const struct {
    int32_t bits;
    std::vector<uint8_t> lowest, highest;
    double highestPeak;
  } cases[] = {
      {8, {0x00}, {0xFF}, 127.0 / 128},
      {16, {0x00, 0x80}, {0xFF, 0x7F}, 32767.0 / 32768},
      {24, {0x00, 0x00, 0x80}, {0xFF, 0xFF, 0x7F}, 8388607.0 / 8388608},
      {32, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0 / 2147483648.0},
  };
  for (const auto& c : cases) {
    const PcmLayout layout{1, 44100, c.bits};
    std::vector<uint8_t> silence = Sine(layout, -INFINITY, 0.01);
    std::vector<uint8_t> pcm = silence;
    pcm.insert(pcm.end(), c.highest.begin(), c.highest.end());
    EXPECT_DOUBLE_EQ(Measure(layout, pcm).peak, c.highestPeak) << c.bits;
    pcm.insert(pcm.end(), c.lowest.begin(), c.lowest.end());
    pcm.insert(pcm.end(), silence.begin(), silence.end());
    EXPECT_DOUBLE_EQ(Measure(layout, pcm).peak, 1.0) << c.bits;
    EXPECT_DOUBLE_EQ(Measure(layout, silence).peak, 0.0) << c.bits;
  }
}

TEST_F(LoudnessMeterTest, TruePeakFindsThePeakBetweenSamples) {
  // A sine at a quarter of the rate, sampled 45 degrees off its crests:
  // every sample is at 0.707 of the amplitude the wave reaches between them.
  const PcmLayout layout{1, 48000, 16};
  std::vector<uint8_t> pcm;
  for (int n = 0; n < 48000; ++n) {
    const auto v = static_cast<int16_t>(std::lround(16384 * std::sin(M_PI / 2 * n + M_PI / 4)));
    pcm.push_back(static_cast<uint8_t>(v));
    pcm.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
  }
  auto sample = Meter(layout, ape::PeakKind::Sample);
  auto truePeak = Meter(layout, ape::PeakKind::True);
  ASSERT_TRUE(sample && truePeak);
  sample->Add(pcm.data(), 48000);
  truePeak->Add(pcm.data(), 48000);
  EXPECT_NEAR(sample->Result().peak, 0.5 * std::sqrt(0.5), 1e-4);
  EXPECT_NEAR(truePeak->Result().peak, 0.5, 0.01);
  EXPECT_EQ(truePeak->Result().lufs, sample->Result().lufs);
}

TEST_F(LoudnessMeterTest, TooShortAndSilentStreamsHaveNoLoudness) {
  const PcmLayout layout{2, 44100, 16};
  const int64_t minimum = ape::MinimumMeasuredBlocks(44100);
  EXPECT_EQ(minimum, 17640);
  const std::vector<uint8_t> block = Sine(layout, -10, static_cast<double>(minimum) / 44100);
  ASSERT_EQ(block.size(), static_cast<size_t>(minimum) * 4);

  Loudness l = Measure(layout, std::vector<uint8_t>(block.begin(), block.end() - 4));
  EXPECT_EQ(l.state, Loudness::State::TooShort);
  EXPECT_EQ(l.blocks, minimum - 1);
  EXPECT_GT(l.peak, 0.3);  // a peak is still known

  l = Measure(layout, block);
  EXPECT_EQ(l.state, Loudness::State::Measured);
  EXPECT_NEAR(l.lufs, -10, 0.05);

  EXPECT_EQ(Measure(layout, {}).state, Loudness::State::TooShort);
  EXPECT_EQ(Measure(layout, Sine(layout, -INFINITY, 5)).state, Loudness::State::Silent);
  // Below the -70 LUFS absolute gate.
  EXPECT_EQ(Measure(PcmLayout{2, 44100, 24}, Sine(PcmLayout{2, 44100, 24}, -75, 2)).state, Loudness::State::Silent);
}

TEST_F(LoudnessMeterTest, AlbumPoolsTheBlocksOfItsStreams) {
  const PcmLayout layout{2, 44100, 16};
  auto loud = Meter(layout), quiet = Meter(layout), again = Meter(layout), silent = Meter(layout),
       tiny = Meter(layout);
  ASSERT_TRUE(loud && quiet && again && silent && tiny);
  const std::vector<uint8_t> a = Sine(layout, -10, 3), b = Sine(layout, -16, 3), s = Sine(layout, -INFINITY, 3),
                             t = Sine(layout, -1, 0.2);
  loud->Add(a.data(), a.size() / 4);
  again->Add(a.data(), a.size() / 4);
  quiet->Add(b.data(), b.size() / 4);
  silent->Add(s.data(), s.size() / 4);
  tiny->Add(t.data(), t.size() / 4);

  // One stream: the album is that stream; the same stream twice: the same.
  EXPECT_EQ(ape::AlbumLoudness({loud.get()}).lufs, loud->Result().lufs);
  EXPECT_NEAR(ape::AlbumLoudness({loud.get(), again.get()}).lufs, loud->Result().lufs, 1e-9);
  // Equal lengths at -10 and -16: the mean of their energies (both pass
  // the relative gate, 6 LU apart).
  const double mean = 10 * std::log10((std::pow(10.0, -1.0) + std::pow(10.0, -1.6)) / 2);
  const Loudness both = ape::AlbumLoudness({loud.get(), quiet.get()});
  EXPECT_NEAR(both.lufs, mean, 0.05);
  EXPECT_EQ(both.blocks, 2 * 3 * 44100);
  // Silence falls under the gate and leaves the album's loudness alone; a
  // stream too short for a block adds none but its peak counts.
  const Loudness withSilence = ape::AlbumLoudness({loud.get(), silent.get(), tiny.get()});
  EXPECT_NEAR(withSilence.lufs, loud->Result().lufs, 1e-9);
  EXPECT_NEAR(withSilence.peak, std::pow(10.0, -1.0 / 20), 1e-4);

  EXPECT_EQ(ape::AlbumLoudness({silent.get()}).state, Loudness::State::Silent);
  EXPECT_EQ(ape::AlbumLoudness({tiny.get()}).state, Loudness::State::TooShort);
  EXPECT_EQ(ape::AlbumLoudness({}).state, Loudness::State::TooShort);
}

TEST(LoudnessMeterLayouts, RefusesWhatItCannotMeasure) {
  const struct {
    PcmLayout layout;
    const char* says;
  } cases[] = {
      {{0, 44100, 16}, "channels"}, {{9, 44100, 16}, "channels"}, {{2, 0, 16}, "sample rate"},
      {{2, 4000, 16}, "sample rate"}, {{2, 44100, 12}, "12-bit"}, {{2, 44100, 0}, "0-bit"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(LoudnessMeter::Create(c.layout, ape::PeakKind::Sample, &error), nullptr) << c.says;
    const std::string expected = LoudnessMeter::Available() ? c.says : "libebur128";
    EXPECT_NE(error.find(expected), std::string::npos) << error;
  }
}

}  // namespace
