// A WAV file's chunks taken apart into the blocks FLAC files keep them in
// and joined back: every layout comes back byte for byte, and bytes that
// are no such chunks are refused with the reason.
#include "ape/convert/riff_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Le32(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 24)};
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes Id(const char* id) { return Bytes(id, id + 4); }

// A chunk with its pad byte (left out on request).
Bytes Chunk(const char* id, const std::string& body, bool pad = true) {
  Bytes out = Id(id) + Le32(static_cast<uint32_t>(body.size())) + Bytes(body.begin(), body.end());
  if (pad && body.size() % 2 != 0) out.push_back(0);
  return out;
}

const Bytes kRiff = Id("RIFF") + Le32(1234) + Id("WAVE");
const Bytes kFmt = Chunk("fmt ", std::string("\x01\x00\x02\x00\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00", 16));

Bytes DataHeader(uint32_t size) { return Id("data") + Le32(size); }

TEST(RiffChunks, EveryLayoutComesBackByteForByte) {
  const Bytes bext = Chunk("bext", std::string(602, 'b'));
  const Bytes list = Chunk("LIST", "INFOINAM\x05\x00\x00\x00Song\x00");  // odd: a pad byte follows
  const struct {
    const char* label;
    Bytes header;
    Bytes trailing;
    int64_t dataBytes;
    size_t blocks;
  } cases[] = {
      {"canonical", kRiff + kFmt + DataHeader(400), {}, 400, 3},
      {"chunks before and after", kRiff + kFmt + bext + list + DataHeader(400), Chunk("junk", "abc"), 400, 6},
      {"odd data: its pad byte", kRiff + kFmt + DataHeader(401), Bytes{0} + list + Chunk("id3 ", "x"), 401, 5},
      {"odd data, nothing after", kRiff + kFmt + DataHeader(401), Bytes{0}, 401, 3},
      {"a last chunk without its pad byte", kRiff + kFmt + DataHeader(400), Chunk("junk", "abc", false), 400, 4},
      {"length left open", kRiff + kFmt + DataHeader(0xFFFFFFFF), {}, 1000, 3},
  };
  for (const auto& c : cases) {
    ape::RiffBlocks blocks;
    std::string why;
    ASSERT_TRUE(ape::SplitWavChunks(c.header, c.trailing, c.dataBytes, &blocks, &why)) << c.label << ": " << why;
    EXPECT_EQ(blocks.size(), c.blocks) << c.label;
    EXPECT_EQ(blocks.front(), kRiff) << c.label;
    Bytes header, trailing;
    ASSERT_TRUE(ape::JoinWavChunks(blocks, &header, &trailing, &why)) << c.label << ": " << why;
    EXPECT_EQ(header, c.header) << c.label;
    EXPECT_EQ(trailing, c.trailing) << c.label;
  }
}

TEST(RiffChunks, BytesThatAreNoChunksAreRefused) {
  const struct {
    const char* label;
    Bytes header;
    Bytes trailing;
    int64_t dataBytes;
    const char* why;
  } cases[] = {
      {"no RIFF header", Id("RIFX") + Le32(0) + Id("WAVE") + kFmt + DataHeader(4), {}, 4, "no RIFF/WAVE header"},
      {"no data chunk last", kRiff + kFmt, {}, 4, "does not end with the data chunk's header"},
      {"a partial block", kRiff + kFmt + DataHeader(402), Bytes{1, 2}, 400, "disagrees with its samples"},
      {"an ID3v1 tag after the samples", kRiff + kFmt + DataHeader(400), Id("TAGS") + Id("ong ") + Bytes(120, ' '),
       400, "no RIFF chunks"},
      {"zeros after the samples", kRiff + kFmt + DataHeader(400), Bytes(64, 0), 400, "no RIFF chunks"},
      {"bytes after an open length", kRiff + kFmt + DataHeader(0), Chunk("junk", "ab"), 400, "open"},
  };
  for (const auto& c : cases) {
    ape::RiffBlocks blocks;
    std::string why;
    EXPECT_FALSE(ape::SplitWavChunks(c.header, c.trailing, c.dataBytes, &blocks, &why)) << c.label;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.label << ": " << why;
  }
}

// Blocks read from a FLAC file are anybody's: only a WAV file's chunks in
// their order are joined.
TEST(RiffChunks, BlocksThatAreNoWavFileAreRefused) {
  const struct {
    const char* label;
    ape::RiffBlocks blocks;
    const char* why;
  } cases[] = {
      {"none", {}, "no RIFF/WAVE header"},
      {"not RIFF first", {kFmt, kRiff, DataHeader(4)}, "no RIFF/WAVE header"},
      {"no data chunk", {kRiff, kFmt}, "no data chunk"},
      {"data before fmt", {kRiff, DataHeader(4), kFmt}, "before fmt"},
      {"the data block holds samples", {kRiff, kFmt, DataHeader(4) + Bytes(4, 0)}, "not a chunk header"},
      {"a chunk's size disagrees", {kRiff, kFmt, Id("bext") + Le32(10) + Bytes(4, 0), DataHeader(4)}, "disagrees"},
      {"a block too short for a chunk", {kRiff, kFmt, DataHeader(4), Bytes{'j', 'u'}}, "holds no chunk"},
      {"blocks after an open length", {kRiff, kFmt, DataHeader(0xFFFFFFFF), Chunk("junk", "ab")}, "left open"},
      {"a block that is no chunk", {kRiff, kFmt, Bytes(8, 0), DataHeader(4)}, "holds no chunk"},
  };
  for (const auto& c : cases) {
    Bytes header, trailing;
    std::string why;
    EXPECT_FALSE(ape::JoinWavChunks(c.blocks, &header, &trailing, &why)) << c.label;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.label << ": " << why;
  }
}

}  // namespace
