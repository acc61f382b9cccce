// Mid/side preparation is the exact inverse of ReconstructBlock, and frame
// codes are chosen for silent frames and frames with identical channels.
#include "ape/encoder/channel_prepare.h"

#include <gtest/gtest.h>

#include <vector>

#include "ape/common/frame_code.h"
#include "ape/container/wave_format.h"
#include "ape/decoder/reconstruct.h"

namespace ape {
namespace {

// Appends one signed sample as PCM: 8-bit samples are stored unsigned with an offset of 128, so
// -128 becomes 0x00, and wider ones as two's complement, low byte first.
void PutSample(std::vector<uint8_t>* pcm, int32_t bits, int32_t v) {
  if (bits == 8) {
    pcm->push_back(static_cast<uint8_t>(v + 128));
    return;
  }
  for (int i = 0; i < bits / 8; ++i) pcm->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Both values are signed at every bit depth and must lie within the range of bits; c0 is stored
// first.
struct PairCase {
  int32_t bits;
  int32_t c0;
  int32_t c1;
};

// Every pair, including the range's corners, must reconstruct to the same
// PCM bytes.
TEST(ChannelPrepare, MidSideReconstructsEveryPair) {
  // To be undone, y must be c1 - c0 and x must be c0 + y / 2, halved toward zero: 11 and 8 give y
  // = -3 and x = 10. The corners need one more bit for y: 32767 and -32768 give y = -65535 and x =
  // 0.
  const PairCase cases[] = {
      {16, 10, 8},         {16, 11, 8},          {16, 32767, -32768}, {16, -32768, 32767}, {16, -32768, -32768},
      {16, 32767, 32767},  {16, 0, -1},          {16, -1, 0},         {16, -7, 6},         {8, 127, -128},
      {8, -128, 127},      {8, 0, 0},            {8, -1, 1},          {24, 8388607, -8388608},
      {24, -8388608, 8388607}, {24, -1, -8388608}, {24, 3, -4},
  };
  for (const PairCase& c : cases) {
    std::vector<uint8_t> pcm;
    PutSample(&pcm, c.bits, c.c0);
    PutSample(&pcm, c.bits, c.c1);
    std::vector<int32_t> x, y;
    PrepareChannels(pcm.data(), 1, 2, c.bits, &x, &y);
    WaveFormatEx format{};
    FillWaveFormatEx(&format, 44100, c.bits, 2);
    std::vector<uint8_t> out(pcm.size());
    uint32_t crc = 0xFFFFFFFFu;
    ASSERT_TRUE(ReconstructBlock(x[0], y[0], format, out.data(), &crc)) << c.bits << ": " << c.c0 << ", " << c.c1;
    // The bytes must be compared as well, since ReconstructBlock also returns true for layouts it
    // does not write.
    EXPECT_EQ(pcm, out) << c.bits << ": " << c.c0 << ", " << c.c1;
  }
}

// One channel gets no mid/side step: x holds the sign-extended samples, so the 24-bit bytes FE FF
// FF become -2. The contents of y are not checked.
TEST(ChannelPrepare, MonoSamplesAreTheValues) {
  const struct {
    int32_t bits;
    std::vector<uint8_t> pcm;
    std::vector<int32_t> values;
  } cases[] = {
      {8, {0x00, 0x80, 0xFF}, {-128, 0, 127}},
      {16, {0x00, 0x80, 0xFF, 0x7F, 0xFF, 0xFF}, {-32768, 32767, -1}},
      {24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFE, 0xFF, 0xFF}, {-8388608, 8388607, -2}},
  };
  for (const auto& c : cases) {
    std::vector<int32_t> x, y;
    PrepareChannels(c.pcm.data(), static_cast<int32_t>(c.values.size()), 1, c.bits, &x, &y);
    EXPECT_EQ(c.values, x) << c.bits;
  }
}

TEST(ChannelPrepare, FrameCodes) {
  const struct {
    const char* name;
    int32_t bits;
    int32_t channels;
    std::vector<int32_t> samples;  // interleaved values
    int32_t code;
  } cases[] = {
      {"stereo silence", 16, 2, {0, 0, 0, 0}, FrameCode::FirstSilent | FrameCode::SecondSilent},
      {"8-bit stereo silence", 8, 2, {0, 0, 0, 0}, FrameCode::FirstSilent | FrameCode::SecondSilent},
      {"mono silence", 24, 1, {0, 0, 0}, FrameCode::FirstSilent},
      {"identical channels", 16, 2, {5, 5, -9, -9}, FrameCode::SameChannels},
      {"only the first channel silent", 16, 2, {0, 3, 0, 4}, 0},
      {"only the second channel silent", 8, 2, {3, 0, 4, 0}, 0},
      {"different channels", 16, 2, {1, 2, 3, 4}, 0},
      {"mono sound", 16, 1, {0, 0, 1}, 0},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> pcm;
    for (int32_t v : c.samples) PutSample(&pcm, c.bits, v);
    std::vector<int32_t> x, y;
    const auto blocks = static_cast<int32_t>(c.samples.size()) / c.channels;
    EXPECT_EQ(c.code, PrepareChannels(pcm.data(), blocks, c.channels, c.bits, &x, &y)) << c.name;
    EXPECT_EQ(c.code, FrameCodeOf(pcm.data(), blocks, c.channels, c.bits)) << c.name;
  }
}

// The frame's code is found piece by piece over a long frame: one sample
// that breaks silence or equality anywhere, the last block included, must
// change it, and a frame silent in its first pieces and equal after is a
// frame of equal channels.
TEST(ChannelPrepare, FrameCodeOfALongFrameSeesEveryBlock) {
  constexpr int32_t kBlocks = 1300;
  const struct {
    const char* name;
    int32_t channels;
    int32_t at;           // the block that differs
    int32_t first, second;  // its values (the others are 0 or, for mono, 0)
    int32_t code;
  } cases[] = {
      {"all silent", 2, -1, 0, 0, FrameCode::FirstSilent | FrameCode::SecondSilent},
      {"sound in the first block", 2, 0, 7, 7, FrameCode::SameChannels},
      {"equal sound at a piece's end", 2, 511, 7, 7, FrameCode::SameChannels},
      {"different at a piece's start", 2, 512, 7, -7, 0},
      {"different in the last block", 2, kBlocks - 1, 0, 1, 0},
      {"mono sound in the last block", 1, kBlocks - 1, -3, 0, 0},
      {"mono silence", 1, -1, 0, 0, FrameCode::FirstSilent},
  };
  for (const int32_t bits : {8, 16, 24}) {
    for (const auto& c : cases) {
      std::vector<uint8_t> pcm;
      for (int32_t b = 0; b < kBlocks; ++b) {
        PutSample(&pcm, bits, b == c.at ? c.first : 0);
        if (c.channels == 2) PutSample(&pcm, bits, b == c.at ? c.second : 0);
      }
      std::vector<int32_t> x, y;
      const int32_t whole = PrepareChannels(pcm.data(), kBlocks, c.channels, bits, &x, &y);
      EXPECT_EQ(c.code, whole) << c.name << ", " << bits << " bits";
      EXPECT_EQ(whole, FrameCodeOf(pcm.data(), kBlocks, c.channels, bits)) << c.name << ", " << bits << " bits";
    }
  }
}

}  // namespace
}  // namespace ape
