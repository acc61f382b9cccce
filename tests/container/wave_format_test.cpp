/*
 * Checks the derived fields of the format record, then the 44-byte WAV header built from such a
 * record, byte by byte.
 */
#include "ape/container/wave_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The top byte is widened before the shift, since as an int a value of 0x80 or more would reach
// the sign bit.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Align is bits / 8 * channels, and the byte rate is that times the sample rate: 24 bits and 6
// channels give 18, and 18 * 48000 = 864000.
TEST(FillWaveFormatExTest, DerivesAlignAndByteRate) {
  struct Case {
    int32_t rate, bits, channels;
    uint16_t align;
    uint32_t bytesPerSecond;
  };
  const Case cases[] = {
      {44100, 16, 2, 4, 176400},
      {48000, 24, 6, 18, 864000},
      {8000, 8, 1, 1, 8000},
      {96000, 32, 2, 8, 768000},
  };
  for (const Case& c : cases) {
    ape::WaveFormatEx f;
    // A nonzero fill exposes a field left unset, such as cbSize.
    std::memset(&f, 0x5A, sizeof f);
    EXPECT_EQ(ape::FillWaveFormatEx(&f, c.rate, c.bits, c.channels), 0);
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, static_cast<uint32_t>(c.rate));
    EXPECT_EQ(f.nBlockAlign, c.align) << c.bits << " bits, " << c.channels << " channels";
    EXPECT_EQ(f.nAvgBytesPerSec, c.bytesPerSecond);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.cbSize, 0);
  }
}

// The RIFF length leaves out its own first 8 bytes, hence 44 - 8 = 36 on top of the 1000 data and
// 7 terminating bytes.
TEST(FillWaveHeaderTest, RiffLengthCountsTerminatingBytesDataLengthDoesNot) {
  ape::WaveFormatEx f;
  ape::FillWaveFormatEx(&f, 44100, 16, 2);
  uint8_t header[44];
  std::memset(header, 0xCC, sizeof header);
  EXPECT_EQ(ape::FillWaveHeader(header, 1000, &f, 7), 0);
  EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
  EXPECT_EQ(Le32(header + 4), 1000u + 7u + 36u);
  EXPECT_EQ(std::memcmp(header + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(Le32(header + 16), 16u);
  // Little-endian: 44 AC is 44100, and 10 B1 02 00 is 176400 bytes per second.
  const uint8_t format[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0};
  EXPECT_EQ(std::memcmp(header + 20, format, 16), 0);
  EXPECT_EQ(std::memcmp(header + 36, "data", 4), 0);
  EXPECT_EQ(Le32(header + 40), 1000u);
}

}  // namespace
