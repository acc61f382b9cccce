// Frame layout: the CRC header word, the FrameCode word, and the coded
// segment's length for frames that carry no residuals.
#include "ape/encoder/frame_encoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "ape/common/frame_code.h"

namespace ape {
namespace {

uint32_t Word(const std::vector<uint8_t>& bytes, size_t at) {
  return (static_cast<uint32_t>(bytes[at]) << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3];
}

TEST(FrameEncoder, HeaderWordIsTheCrcShiftedRight) {
  // Nine 8-bit mono samples that are the ASCII digits 1 to 9: their CRC-32
  // is 0xCBF43926.
  const std::vector<uint8_t> pcm = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  FrameEncoder encoder({3990, 2000, 1, 8});
  ASSERT_TRUE(encoder.Valid());
  std::vector<uint8_t> out;
  ASSERT_TRUE(encoder.Encode(pcm.data(), 9, &out));
  EXPECT_EQ(0x65FA1C93u, Word(out, 0));
}

// Frames without residuals: header, code word, and a segment of just the
// range coder's flush (five bytes; three up to 3950, where the reader steps
// back two).
TEST(FrameEncoder, SilentFramesCarryOnlyTheirCode) {
  const struct {
    const char* name;
    int32_t version;
    int32_t channels;
    int32_t bits;
    uint8_t sample;  // byte value of silence
    uint32_t code;
    size_t segment;
  } cases[] = {
      {"16-bit stereo", 3990, 2, 16, 0x00, FrameCode::FirstSilent | FrameCode::SecondSilent, 5},
      {"8-bit stereo", 3990, 2, 8, 0x80, FrameCode::FirstSilent | FrameCode::SecondSilent, 5},
      {"24-bit mono", 3980, 1, 24, 0x00, FrameCode::FirstSilent, 5},
      {"3950 stereo", 3950, 2, 16, 0x00, FrameCode::FirstSilent | FrameCode::SecondSilent, 3},
      {"3930 mono", 3930, 1, 8, 0x80, FrameCode::FirstSilent, 3},
  };
  for (const auto& c : cases) {
    const int32_t blocks = 1000;
    const std::vector<uint8_t> pcm(static_cast<size_t>(blocks) * c.channels * (c.bits / 8), c.sample);
    FrameEncoder encoder({c.version, 3000, c.channels, c.bits});
    std::vector<uint8_t> out;
    ASSERT_TRUE(encoder.Encode(pcm.data(), blocks, &out)) << c.name;
    ASSERT_EQ(8 + c.segment, out.size()) << c.name;
    EXPECT_NE(0u, Word(out, 0) & 0x80000000u) << c.name;
    EXPECT_EQ(c.code, Word(out, 4)) << c.name;
  }
}

TEST(FrameEncoder, IdenticalChannelsAreCodedOnce) {
  std::vector<uint8_t> same, different;
  for (int i = 0; i < 2000; ++i) {
    const auto v = static_cast<int16_t>((i * 37) % 2001 - 1000);
    const auto w = static_cast<int16_t>((i * 53) % 1999 - 1000);
    for (auto s : {v, v}) same.insert(same.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
    for (auto s : {v, w}) different.insert(different.end(), {static_cast<uint8_t>(s), static_cast<uint8_t>(s >> 8)});
  }
  FrameEncoder encoder({3990, 2000, 2, 16});
  std::vector<uint8_t> sameOut, differentOut;
  ASSERT_TRUE(encoder.Encode(same.data(), 2000, &sameOut));
  ASSERT_TRUE(encoder.Encode(different.data(), 2000, &differentOut));
  EXPECT_NE(0u, Word(sameOut, 0) & 0x80000000u);
  EXPECT_EQ(static_cast<uint32_t>(FrameCode::SameChannels), Word(sameOut, 4));
  EXPECT_EQ(0u, Word(differentOut, 0) & 0x80000000u);
}

TEST(FrameEncoder, EveryFrameStartsFromTheSameState) {
  std::vector<uint8_t> pcm;
  for (int i = 0; i < 3000; ++i) pcm.push_back(static_cast<uint8_t>((i * i) >> 5));
  FrameEncoder encoder({3990, 5000, 1, 8});
  std::vector<uint8_t> first, again;
  ASSERT_TRUE(encoder.Encode(pcm.data(), 3000, &first));
  ASSERT_TRUE(encoder.Encode(pcm.data() + 1000, 2000, &again));  // something else in between
  again.clear();
  ASSERT_TRUE(encoder.Encode(pcm.data(), 3000, &again));
  EXPECT_EQ(first, again);
}

TEST(FrameEncoder, RefusesFormatsItCannotCode) {
  const FrameFormat refused[] = {{3990, 2000, 3, 16}, {3990, 2000, 2, 32}, {3990, 2000, 0, 16},
                                 {3990, 2500, 2, 16}, {3940, 5000, 2, 16}, {3920, 2000, 2, 16}};
  for (const FrameFormat& f : refused) EXPECT_FALSE(FrameEncoder(f).Valid());
}

}  // namespace
}  // namespace ape
