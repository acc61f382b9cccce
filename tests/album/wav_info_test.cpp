/*
 * Checks the WAV headers that WavHeaderWithInfo builds around INFO texts. Small files are walked
 * chunk by chunk with the local helpers and compared byte for byte, while the sizes around 4 GiB
 * go through WalkWavHeader on the header alone, so no samples need to be allocated.
 */
#include "ape/album/wav_info.h"

#include <gtest/gtest.h>

#include "ape/container/wav_chunks.h"

#include <string>
#include <vector>

namespace {

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Chunk ids and sizes of a RIFF file, walked from the start.
std::vector<std::pair<std::string, uint32_t>> Chunks(const std::vector<uint8_t>& file) {
  std::vector<std::pair<std::string, uint32_t>> out;
  for (size_t at = 12; at + 8 <= file.size();) {
    const uint32_t size = Le32(file, at + 4);
    out.emplace_back(std::string(file.begin() + at, file.begin() + at + 4), size);
    // The pad byte after an odd chunk is not part of its stored size, so it is added here.
    at += 8 + size + (size % 2);
  }
  return out;
}

TEST(WavInfoTest, InfoTextsSitBetweenFormatAndData) {
  // No data, an even length and an odd one that needs a pad byte.
  for (uint32_t dataBytes : {0u, 4u, 7u}) {
    ape::WaveFormatEx format;
    ape::FillWaveFormatEx(&format, 44100, 8, 1);
    std::vector<uint8_t> file = ape::WavHeaderWithInfo(
        format, dataBytes, {{"INAM", "Song"}, {"IART", ""}, {"IPRD", "Caf\xC3\xA9"}, {"ITRK", "7"}});
    // The pad byte counts in the RIFF size checked below, but not in the data chunk's own size.
    file.resize(file.size() + dataBytes + dataBytes % 2, 0x80);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(Le32(file, 4), file.size() - 8) << dataBytes;
    const auto chunks = Chunks(file);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0], (std::pair<std::string, uint32_t>{"fmt ", 16}));
    EXPECT_EQ(chunks[1].first, "LIST");
    EXPECT_EQ(chunks[2], (std::pair<std::string, uint32_t>{"data", dataBytes}));
    // INFO, then each text with its terminator and pad byte; the empty one left out.
    const std::string list(file.begin() + 36 + 8, file.begin() + 36 + 8 + chunks[1].second);
    // The length is given because the text holds zeros: 4 bytes for INFO, 14 for INAM, 14 for IPRD
    // and 10 for ITRK make 42. The literal is split before the 7 so that it does not join the
    // octal escape.
    EXPECT_EQ(list, std::string("INFOINAM\x05\0\0\0Song\0\0IPRD\x06\0\0\0Caf\xC3\xA9\0ITRK\x02\0\0\0" "7\0", 42));
  }
}

TEST(WavInfoTest, NoTextsNoListChunk) {
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, 48000, 24, 2);
  // An empty text is dropped, and with no other text the whole LIST chunk goes too.
  const std::vector<uint8_t> header = ape::WavHeaderWithInfo(format, 600, {{"INAM", ""}});
  EXPECT_EQ(header.size(), 44u);
  std::vector<uint8_t> canonical(44);
  ape::FillWaveHeader(canonical.data(), 600, &format, 0);
  EXPECT_EQ(header, canonical);
}

// A track past what RIFF sizes hold gets RF64: the 64-bit sizes in ds64,
// the INFO texts kept, and our own reader finds the samples where they are.
TEST(WavInfoTest, TracksPast4GiBAreRf64WithTheirTexts) {
  ape::WaveFormatEx format;
  ape::FillWaveFormatEx(&format, 192000, 24, 2);
  struct Case {
    uint64_t dataBytes;
    bool rf64;
  };
  // The first length leaves room for the header within 32 bits. The second fits the data field
  // itself, but not the RIFF size that adds the header. The third does not fit 32 bits at all.
  const Case cases[] = {{0xFFFFFFFFu - 200, false}, {0xFFFFFFFFu, true}, {(uint64_t{5} << 32) + 6 * 7, true}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> header = ape::WavHeaderWithInfo(format, c.dataBytes, {{"INAM", "Side"}});
    ape::WavHeaderWalk walk;
    ASSERT_EQ(ape::WalkWavHeader(header.data(), header.size(), &walk), "") << c.dataBytes;
    EXPECT_EQ(walk.layout, c.rf64 ? ape::WavLayout::Rf64 : ape::WavLayout::Riff) << c.dataBytes;
    EXPECT_EQ(walk.dataBytes, static_cast<int64_t>(c.dataBytes)) << c.dataBytes;
    EXPECT_EQ(walk.fileBytes, static_cast<int64_t>(header.size() + c.dataBytes + c.dataBytes % 2)) << c.dataBytes;
    EXPECT_EQ(walk.header, header);
    const std::string list("LIST\x12\0\0\0INFOINAM\x05\0\0\0Side\0\0", 26);
    EXPECT_NE(std::string(header.begin(), header.end()).find(list), std::string::npos) << c.dataBytes;
  }
}

}  // namespace
