/*
 * Builds WAV, RF64, BW64 and Wave64 headers from small byte helpers and checks what
 * ape::WalkWavHeader makes of them. The helpers return byte vectors that Concat joins in file
 * order, so a case reads as the list of its chunks. One table holds headers that must be walked to
 * the first sample, the other headers that must be refused with an exact message. Both feed the
 * walk through a callback that copies from a vector and advances a captured offset.
 */
#include "ape/container/wav_chunks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using ape::WavHeaderWalk;
using ape::WavLayout;
using Bytes = std::vector<uint8_t>;

// Needs more than 32 bits: cut to four bytes it would come out as 1 GiB.
constexpr uint64_t k5GiB = uint64_t{5} << 30;

// Appends the low bytes of v, lowest first: 44100 (0xAC44) in 4 bytes is 44 AC 00 00. Higher bytes
// are dropped silently, and bytes must not exceed 8, the width of v.
void Put(Bytes* b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Text(Bytes* b, const char* text) { b->insert(b->end(), text, text + std::strlen(text)); }

// A 16-bit stereo 44.1 kHz format record (16 bytes, or 18 with cbSize).
Bytes Format(bool withCbSize = false) {
  Bytes f;
  Put(&f, 1, 2);
  Put(&f, 2, 2);
  Put(&f, 44100, 4);
  Put(&f, 176400, 4);
  Put(&f, 4, 2);
  Put(&f, 16, 2);
  if (withCbSize) Put(&f, 0, 2);
  return f;
}

// The size field counts the body alone, not the pad byte: the 5-byte LIST body below is stored as
// size 5 but takes 8 + 5 + 1 = 14 bytes.
Bytes Chunk(const char* id, const Bytes& body) {
  Bytes c;
  Text(&c, id);
  Put(&c, body.size(), 4);
  c.insert(c.end(), body.begin(), body.end());
  if (body.size() % 2 == 1) c.push_back(0);
  return c;
}

// The Wave64 GUID of a four-letter name.
Bytes Guid(const char* name) {
  Bytes g;
  Text(&g, name);
  for (uint8_t b : {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}) g.push_back(b);
  return g;
}

// A Wave64 chunk: its 24-byte header (the size counts it) and the body,
// padded to 8 bytes.
Bytes Chunk64(const char* name, const Bytes& body) {
  Bytes c = Guid(name);
  // The padding is left out of the size: an 18-byte format record gives 24 + 18 = 42 here, while
  // the chunk takes 48 bytes.
  Put(&c, 24 + body.size(), 8);
  c.insert(c.end(), body.begin(), body.end());
  while (c.size() % 8 != 0) c.push_back(0);
  return c;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes Prefix(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)); }

Bytes RiffStart(const char* magic, uint32_t size) {
  Bytes b;
  Text(&b, magic);
  Put(&b, size, 4);
  Text(&b, "WAVE");
  return b;
}

// Gives 16 + 8 + 16 = 40 bytes. fileBytes counts the whole file, so the walk is expected to return
// it unchanged, where a RIFF size needs 8 added.
Bytes Wave64Start(uint64_t fileBytes) {
  Bytes b{0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
  Put(&b, fileBytes, 8);
  Bytes wave = Guid("wave");
  b.insert(b.end(), wave.begin(), wave.end());
  return b;
}

Bytes DataHeader(uint32_t size) {
  Bytes b;
  Text(&b, "data");
  Put(&b, size, 4);
  return b;
}

// Writes size as it is given, so the caller adds the 24 header bytes: 24 means no samples, and 0 a
// length left open.
Bytes Data64Header(uint64_t size) {
  Bytes b = Guid("data");
  Put(&b, size, 8);
  return b;
}

// A ds64 chunk: RIFF and data sizes, the sample count and a table of
// (id, size) entries for other chunks past 4 GiB.
Bytes Ds64(uint64_t riff, uint64_t data, std::vector<std::pair<const char*, uint64_t>> table = {}) {
  Bytes body;
  Put(&body, riff, 8);
  Put(&body, data, 8);
  // A block is 4 bytes in the format that Format() writes. The body takes 28 bytes, plus 12 for
  // each table entry.
  Put(&body, data / 4, 8);
  Put(&body, table.size(), 4);
  for (const auto& [id, size] : table) {
    Text(&body, id);
    Put(&body, size, 8);
  }
  return Chunk("ds64", body);
}

struct Case {
  const char* label;
  Bytes header;  // every byte before the samples
  WavLayout layout;
  // -1 when the header leaves the length open; the same holds for fileBytes.
  int64_t dataBytes;
  int64_t fileBytes;
};

// Headers of every layout are walked to their first sample, kept whole,
// with the data size from the place each layout keeps it.
TEST(WavChunksTest, EveryLayoutIsWalkedToItsFirstSample) {
  const Bytes fmt = Chunk("fmt ", Format());
  const Bytes list = Chunk("LIST", {'I', 'N', 'F', 'O', 'x'});  // odd: a pad byte follows
  // RIFF and ds64 file sizes leave out the first 8 bytes. The rf64_past_4GiB case stores 5 GiB +
  // 72, which is 4 for WAVE, 36 for ds64, 24 for fmt and 8 for the data header besides the
  // samples, and expects 5 GiB + 80.
  const Case cases[] = {
      {"riff", Concat({RiffStart("RIFF", 4 + 24 + 14 + 8 + 1000), fmt, list, DataHeader(1000)}), WavLayout::Riff, 1000,
       8 + 4 + 24 + 14 + 8 + 1000},
      // Streams written before their length was known.
      {"riff_open_ones", Concat({RiffStart("RIFF", 0xFFFFFFFF), fmt, DataHeader(0xFFFFFFFF)}), WavLayout::Riff, -1, -1},
      {"riff_open_zero", Concat({RiffStart("RIFF", 0), fmt, DataHeader(0)}), WavLayout::Riff, -1, -1},
      {"rf64_past_4GiB", Concat({RiffStart("RF64", 0xFFFFFFFF), Ds64(k5GiB + 72, k5GiB), fmt, DataHeader(0xFFFFFFFF)}),
       WavLayout::Rf64, static_cast<int64_t>(k5GiB), static_cast<int64_t>(k5GiB + 80)},
      {"bw64", Concat({RiffStart("BW64", 0xFFFFFFFF), Ds64(k5GiB + 72, k5GiB), fmt, DataHeader(0xFFFFFFFF)}),
       WavLayout::Rf64, static_cast<int64_t>(k5GiB), static_cast<int64_t>(k5GiB + 80)},
      // A small RF64 file keeps its size in the data chunk itself.
      {"rf64_small", Concat({RiffStart("RF64", 0xFFFFFFFF), Ds64(1080, 1000), fmt, DataHeader(1000)}),
       WavLayout::Rf64, 1000, 1088},
      // A chunk of its own past 4 GiB: its size is in the ds64 table.
      {"rf64_table", Concat({RiffStart("RF64", 0xFFFFFFFF), Ds64(k5GiB, k5GiB, {{"junk", 6}}), fmt,
                             Bytes{'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6}, DataHeader(0xFFFFFFFF)}),
       WavLayout::Rf64, static_cast<int64_t>(k5GiB), static_cast<int64_t>(k5GiB + 8)},
      {"rf64_open", Concat({RiffStart("RF64", 0xFFFFFFFF), Ds64(0, 0), fmt, DataHeader(0xFFFFFFFF)}), WavLayout::Rf64,
       -1, -1},
      // Wave64: an 18-byte format record and an odd chunk, each padded to 8.
      {"wave64_past_4GiB", Concat({Wave64Start(k5GiB + 200), Chunk64("fmt ", Format(true)), Chunk64("junk", {1, 2, 3}),
                                   Data64Header(24 + k5GiB)}),
       WavLayout::Wave64, static_cast<int64_t>(k5GiB), static_cast<int64_t>(k5GiB + 200)},
      {"wave64_open", Concat({Wave64Start(0), Chunk64("fmt ", Format()), Data64Header(0)}), WavLayout::Wave64, -1, -1},
      {"wave64_empty", Concat({Wave64Start(128), Chunk64("fmt ", Format()), Data64Header(24)}), WavLayout::Wave64, 0,
       128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The samples follow; the walk must stop before them.
    const Bytes stream = Concat({c.header, Bytes(16, 0x5A)});
    size_t at = 0;
    WavHeaderWalk walk;
    const std::string error = ape::WalkWavHeader(
        [&](void* out, size_t n) {
          // A short count, and in the end 0, is how the callback reports the end of the stream.
          const size_t give = std::min(n, stream.size() - at);
          std::memcpy(out, stream.data() + at, give);
          at += give;
          return give;
        },
        size_t{1} << 20, &walk);
    ASSERT_EQ(error, "");
    EXPECT_EQ(walk.header, c.header);
    EXPECT_EQ(at, c.header.size());
    EXPECT_EQ(walk.layout, c.layout);
    EXPECT_EQ(walk.dataBytes, c.dataBytes);
    EXPECT_EQ(walk.fileBytes, c.fileBytes);
    // Guards the next line, which compares 16 bytes; an 18-byte Wave64 record passes too, since
    // only cbSize follows them.
    ASSERT_GE(walk.formatBytes, 16u);
    EXPECT_EQ(std::memcmp(walk.header.data() + walk.formatAt, Format().data(), 16), 0);
    // The same from the header held whole.
    WavHeaderWalk again;
    EXPECT_EQ(ape::WalkWavHeader(c.header.data(), c.header.size(), &again), "");
    EXPECT_EQ(again.dataBytes, c.dataBytes);
  }
}

TEST(WavChunksTest, BrokenHeadersAreNamedByTheirLayout) {
  const Bytes fmt = Chunk("fmt ", Format());
  struct Bad {
    const char* label;
    Bytes header;
    // Only too_large sets this below 1 MiB: its header is 12 + 108 + 24 + 8 = 152 bytes against a
    // limit of 64.
    size_t maxHeaderBytes;
    std::string error;
  };
  // cut_chunk declares 16 bytes and holds 2, rf64_short_ds64 has 20 of the 28 bytes a ds64 body
  // needs, wave64_tiny_chunk gives size 8 though that size counts its own 24-byte header, and
  // rf64_no_entry marks junk with all ones while the ds64 table is empty.
  const Bad cases[] = {
      {"empty", {}, 1 << 20, "not a WAV file (no RIFF/WAVE header)"},
      {"no_chunks", Concat({RiffStart("RIFF", 100)}), 1 << 20, "malformed WAV file: no data chunk"},
      {"other", Bytes{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'I', 'F', 'F'}, 1 << 20,
       "not a WAV file (no RIFF/WAVE header)"},
      {"data_first", Concat({RiffStart("RIFF", 100), DataHeader(10), fmt}), 1 << 20,
       "malformed WAV file: data chunk before the fmt chunk"},
      {"cut_chunk", Concat({RiffStart("RIFF", 100), Bytes{'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0}}), 1 << 20,
       "malformed WAV file: truncated chunk"},
      {"too_large", Concat({RiffStart("RIFF", 100), Chunk("junk", Bytes(100, 0)), fmt, DataHeader(4)}), 64,
       "unsupported WAV file: chunks before the data too large"},
      {"rf64_no_entry", Concat({RiffStart("RF64", 0xFFFFFFFF), Ds64(1, 1), fmt,
                                Bytes{'j', 'u', 'n', 'k', 0xFF, 0xFF, 0xFF, 0xFF}, DataHeader(4)}),
       1 << 20, "malformed RF64 file: a chunk's size is in no ds64 entry"},
      {"rf64_short_ds64", Concat({RiffStart("RF64", 0xFFFFFFFF), Chunk("ds64", Bytes(20, 0)), fmt, DataHeader(4)}),
       1 << 20, "malformed RF64 file: ds64 chunk of 20 bytes"},
      {"wave64_cut_header", Prefix(Wave64Start(100), 30), 1 << 20,
       "not a WAV file (no Wave64 riff/wave header)"},
      {"wave64_tiny_chunk", Concat({Wave64Start(100), Guid("junk"), Bytes{8, 0, 0, 0, 0, 0, 0, 0}}), 1 << 20,
       "malformed Wave64 file: chunk of 8 bytes"},
      {"wave64_no_data", Concat({Wave64Start(100), Chunk64("fmt ", Format())}), 1 << 20,
       "malformed Wave64 file: no data chunk"},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.label);
    size_t at = 0;
    WavHeaderWalk walk;
    const std::string error = ape::WalkWavHeader(
        [&](void* out, size_t n) {
          const size_t give = std::min(n, c.header.size() - at);
          // The empty case has nothing to copy and its data() may be null, which memcpy does not
          // allow even for zero bytes.
          if (give > 0) std::memcpy(out, c.header.data() + at, give);
          at += give;
          return give;
        },
        c.maxHeaderBytes, &walk);
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
