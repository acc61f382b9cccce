// PCM layout, CRC and sum checks of decoded legacy frames.
#include <gtest/gtest.h>

#include <ostream>

#include <climits>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/legacy/legacy_frame_checksum.h"
#include "ape/legacy/legacy_reconstruct.h"

namespace ape {
namespace {

// An empty y is passed to the function as a null pointer. Empty bytes mean that the layout must
// produce no output.
struct ReconstructCase {
  const char* name;
  int channels, bits, version;
  std::vector<int32_t> x, y;
  std::vector<uint8_t> bytes;
};
// Lets GoogleTest show the case name in failure messages instead of a dump of the struct.
void PrintTo(const ReconstructCase& c, std::ostream* os) { *os << c.name; }

class Reconstruct : public ::testing::TestWithParam<ReconstructCase> {};

TEST_P(Reconstruct, WritesExpectedBytes) {
  const ReconstructCase& c = GetParam();
  WaveFormatEx format{};
  FillWaveFormatEx(&format, 44100, c.bits, c.channels);
  // The fill value makes an overrun visible: the byte right after the expected output must still
  // be 0xEE.
  std::vector<uint8_t> out(64, 0xEE);
  // Starts nonzero so that the zero expected for empty layouts has to come from the call.
  uint32_t crc = 12345;
  const int32_t blocks = static_cast<int32_t>(c.x.size());
  EXPECT_EQ(ReconstructLegacyFrame(c.x.data(), c.y.empty() ? nullptr : c.y.data(), blocks, format,
                                   out.data(), &crc, c.version),
            0);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(c.bytes.size())), c.bytes);
  EXPECT_EQ(out[c.bytes.size()], 0xEE) << "wrote past the frame";
  if (c.bytes.empty()) {
    EXPECT_EQ(crc, 0u);
  }
}

// Stereo cases undo the halved side: X = 100, Y = -50 gives 100 + 25 = 125 (0x7D) and 125 - 50 =
// 75 (0x4B). In stereo16Truncates the second output is 32768, which wraps to 00 80. In
// mono24Negative, -16777216 has 24 zero low bits yet expects 0x80 on top, so the sign must reach
// bit 23.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Reconstruct,
    ::testing::Values(
        ReconstructCase{"stereo16", 2, 16, 3800, {10}, {-3}, {0x0B, 0x00, 0x08, 0x00}},
        ReconstructCase{"stereo16Truncates", 2, 16, 3800, {32767}, {1}, {0xFF, 0x7F, 0x00, 0x80}},
        ReconstructCase{"stereo8Before3831", 2, 8, 3830, {0}, {0}, {0x00, 0x00}},
        ReconstructCase{"stereo8From3831", 2, 8, 3831, {0}, {0}, {0x80, 0x80}},
        ReconstructCase{"mono8Before3831", 1, 8, 3830, {5}, {}, {0x05}},
        ReconstructCase{"mono8From3831", 1, 8, 3831, {5}, {}, {0x85}},
        ReconstructCase{"mono24Negative", 1, 24, 3800, {-1, -8388608, -16777216}, {},
                        {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80}},
        ReconstructCase{"stereo24", 2, 24, 3800, {100}, {-50}, {0x7D, 0x00, 0x00, 0x4B, 0x00, 0x00}},
        ReconstructCase{"mono32WritesLow16", 1, 32, 3800, {0x12345}, {}, {0x45, 0x23}},
        ReconstructCase{"stereo32WritesNothing", 2, 32, 3800, {1}, {1}, {}},
        ReconstructCase{"threeChannelsWriteNothing", 3, 16, 3800, {1}, {1}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReconstructCrc, NineDigitsGiveTheStandardCheckValue) {
  WaveFormatEx format{};
  FillWaveFormatEx(&format, 8000, 8, 1);
  std::vector<int32_t> x;
  // ASCII codes of the digits 1 to 9. Version 3830 keeps them as they are; from 3831 each would be
  // shifted by 128.
  for (int32_t v = 49; v <= 57; ++v) x.push_back(v);
  std::vector<uint8_t> out(9);
  uint32_t crc = 0;
  ReconstructLegacyFrame(x.data(), nullptr, 9, format, out.data(), &crc, 3830);
  EXPECT_EQ(std::string(out.begin(), out.end()), "123456789");
  EXPECT_EQ(crc, 0xCBF43926u);
  // The halved form is what frame headers above version 3820 store.
  EXPECT_EQ(crc >> 1, 0x65FA1C93u);
  // Each call covers one frame: the CRC is overwritten, not accumulated.
  ReconstructLegacyFrame(x.data(), nullptr, 9, format, out.data(), &crc, 3830);
  EXPECT_EQ(crc, 0xCBF43926u);
}

TEST(LegacyFrameChecksum, SumsOutputMagnitudes) {
  struct Case {
    int channels;
    std::vector<int32_t> x, y;
    int32_t expected;
  };
  // The sum wraps at 32 bits: the magnitude of INT_MIN is 2^31, which reads back as INT_MIN, and
  // INT_MAX + 2 lands on INT_MIN + 1. In the second stereo block, X = -10 and Y = 3 give -11 and
  // -8. Three channels must yield 0.
  const Case cases[] = {
      {1, {3, -4, 0}, {}, 7},
      // X = 10, Y = -3: outputs 11 and 8.
      {2, {10, -10}, {-3, 3}, 11 + 8 + 11 + 8},
      {1, {INT_MIN}, {}, INT_MIN},
      {1, {INT_MAX, 2}, {}, INT_MIN + 1},
      {3, {5}, {5}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LegacyFrameChecksum(c.x.data(), c.y.empty() ? nullptr : c.y.data(), c.channels,
                                  static_cast<int32_t>(c.x.size())),
              c.expected);
  }
}

}  // namespace
}  // namespace ape
