// Memory a hostile file can make the library take: headers that claim huge
// frames, frame counts, tables and tags in a file of a few kilobytes are
// refused or read within what the file's real size justifies; decoding a
// real file keeps about two frames of PCM; WAV input and CUE sheets with
// huge lengths, lines and track counts are read without growing past the
// input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "allocation_meter.h"
#include "ape/codec/wav_reader.h"
#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/ape_tag.h"
#include "ape/container/memory_file_io.h"
#include "ape/factory/decoder_factory.h"
#include "cue/cue_sheet.h"
#include "tests/codec/codec_test_support.h"
#include "tests/container/ape_fixture.h"

namespace {

using fixture::Bytes;
using reliability::AllocationMeter;

// Builds damaged or exaggerated inputs in memory, runs the library on them under an
// AllocationMeter and compares the peak with a bound, usually one worked out from the input's
// size. Header claims flow from the three claim builders through AllClaims into the parameterised
// test, where OpenAndDecode does the opening, decoding and seeking. The other tests round-trip
// encoded PCM, feed WAV headers through a memory stream and load CUE sheets from a temporary
// directory. In each measured run the input is built before the meter, and the peak is read while
// the meter is alive.
constexpr size_t kMiB = size_t{1} << 20;

// Frame bytes that decode to something (not all zeros), so a decoder that
// accepts the header has work to do.
Bytes FrameNoise(size_t n) {
  // The seed is fixed, so every run gets the same bytes. Each byte is the top eight bits of the
  // 32-bit state, which wraps on overflow; the first is 0xD3.
  Bytes out(n);
  uint32_t x = 12345;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 24);
  }
  return out;
}

// What one run of OpenAndDecode saw. When the header is refused, decodePeak keeps its 0, so a
// bound on it then holds trivially and only headerPeak and largest say something.
struct Measured {
  bool opened = false;
  bool decoderBuilt = false;
  size_t headerPeak = 0;  // ApeInfo and its tag
  size_t decodePeak = 0;  // decoder creation, a packet's worth and a seek
  size_t largest = 0;
};

// Refusal is a normal outcome here, reported through the flags and not as a test failure. The info
// object is deleted here when its own constructor reports an error, or when no decoder comes back
// and error is still 0; in the remaining cases it is left to the decoder or to CreateDecompressor.
Measured OpenAndDecode(const Bytes& file) {
  Measured m;
  ape::MemoryFileIo io(file);
  AllocationMeter meter;
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, &io);
  // Read before the decoder exists, so this figure covers header and tag analysis alone.
  m.headerPeak = meter.PeakBytes();
  if (error != 0) {
    delete info;
    m.largest = meter.LargestRequest();
    return m;
  }
  m.opened = true;
  const auto align = static_cast<int32_t>(info->GetInfo(ape::InfoId::BlockAlign));
  const auto total = static_cast<int32_t>(info->GetInfo(ape::InfoId::TotalBlocks));
  std::unique_ptr<ape::Decompressor> d(ape::CreateDecompressor(info, -1, -1, &error));
  if (!d) {
    if (error == 0) delete info;
  } else {
    m.decoderBuilt = true;
    // The block size comes from the file under test, so it is used only from 1 to 32 and otherwise
    // replaced by 32. Without that, a negative or huge value would make the test itself ask for
    // absurd memory. The buffer is at most 4096 * 32 = 131072 bytes, and the plain file's 4-byte
    // blocks need 16384.
    std::vector<uint8_t> buffer(4096 * size_t(align > 0 && align <= 32 ? align : 32));
    int32_t got = 0;
    // The return value is ignored because noise may well fail to decode. Only the block count must
    // stay within what was asked for.
    d->GetData(buffer.data(), 4096, &got);
    EXPECT_GE(got, 0);
    EXPECT_LE(got, 4096);
    // Half way into the plain file's 148456 blocks is block 74228, which lies in the second frame,
    // so the seek has to leave the frame decoded first.
    d->Seek(total / 2);
    d->GetData(buffer.data(), 4096, &got);
  }
  m.decodePeak = meter.PeakBytes();
  m.largest = meter.LargestRequest();
  return m;
}

// The name also becomes the suffix of the gtest case, so it must be unique and made of letters,
// digits and underscores.
struct Claim {
  const char* name;
  Bytes file;
};

// What a header of the current layout may claim in a file of about 6 KB.
std::vector<Claim> CurrentLayoutClaims() {
  // Fills in a consistent three-frame file, lets the caller falsify fields, then serialises it.
  // The 6000 bytes of noise are appended whatever the header claims, so the real size stays small.
  auto build = [](auto change) {
    fixture::CurrentLayout layout;
    layout.totalFrames = 3;
    layout.blocksPerFrame = 73728;
    layout.finalFrameBlocks = 1000;
    // The offset of the first frame: 52 bytes of descriptor, 24 of header, three 4-byte seek
    // entries and a 44-byte WAV header make 132. The frames are then at 132, 2132 and 4132, inside
    // the 6000 bytes of noise. A different number of seek entries needs a different 12 here.
    const uint32_t first = 52 + 24 + 12 + 44;
    layout.seekTable = {first, first + 2000, first + 4000};
    layout.wavHeader = fixture::WavHeader(4 * (2 * 73728 + 1000));
    layout.frameDataBytes = 6000;
    // Runs after every default is set and before Build, so that a claim overrides the default and
    // nothing overwrites it.
    change(layout);
    return fixture::Concat({layout.Build(), FrameNoise(6000)});
  };
  // The plain entry must stay first, since a later test takes element 0 as the valid file. Another
  // test picks entries by name, so renaming one would silently drop it there.
  return {
      {"plain", build([](fixture::CurrentLayout&) {})},
      {"blocks_per_frame_max", build([](fixture::CurrentLayout& l) { l.blocksPerFrame = 0xFFFFFFFFu; })},
      {"blocks_per_frame_2p31", build([](fixture::CurrentLayout& l) { l.blocksPerFrame = 0x80000000u; })},
      {"blocks_per_frame_2p24", build([](fixture::CurrentLayout& l) { l.blocksPerFrame = 1u << 24; })},
      {"blocks_per_frame_2p23", build([](fixture::CurrentLayout& l) { l.blocksPerFrame = 1u << 23; l.finalFrameBlocks = 1u << 23; })},
      {"total_frames_max", build([](fixture::CurrentLayout& l) { l.totalFrames = 0xFFFFFFFFu; })},
      {"total_frames_2p31", build([](fixture::CurrentLayout& l) { l.totalFrames = 0x80000000u; })},
      {"total_frames_1m", build([](fixture::CurrentLayout& l) { l.totalFrames = 1u << 20; })},
      {"final_blocks_max", build([](fixture::CurrentLayout& l) { l.finalFrameBlocks = 0xFFFFFFFFu; })},
      {"seek_table_bytes_max", build([](fixture::CurrentLayout& l) { l.seekTableBytesField = 0xFFFFFFFCll; })},
      {"seek_table_bytes_2p30", build([](fixture::CurrentLayout& l) { l.seekTableBytesField = 1ll << 30; })},
      {"wav_header_bytes_max", build([](fixture::CurrentLayout& l) { l.wavHeaderBytesField = 0xFFFFFFFFll; })},
      {"wav_header_bytes_2p30", build([](fixture::CurrentLayout& l) { l.wavHeaderBytesField = 1ll << 30; })},
      {"terminating_bytes_max", build([](fixture::CurrentLayout& l) { l.wavTerminatingBytes = 0xFFFFFFFFu; })},
      {"frame_data_bytes_huge", build([](fixture::CurrentLayout& l) { l.frameDataBytes = 0xFFFFFFFFFFull; })},
      {"descriptor_bytes_max", build([](fixture::CurrentLayout& l) { l.descriptorBytesField = 0xFFFFFFFFll; })},
      {"header_bytes_max", build([](fixture::CurrentLayout& l) { l.headerBytesField = 0xFFFFFFFFll; })},
      {"every_channel_count", build([](fixture::CurrentLayout& l) { l.channels = 0xFFFF; })},
      {"every_bit_depth", build([](fixture::CurrentLayout& l) { l.bitsPerSample = 0xFFFF; })},
  };
}

// The same for the older layout (version 3950: frames of 73728 blocks).
std::vector<Claim> LegacyLayoutClaims() {
  auto build = [](auto change) {
    fixture::LegacyLayout layout;
    layout.version = 3950;
    layout.totalFrames = 2;
    layout.finalFrameBlocks = 500;
    layout.formatFlags = ape::FormatFlag::Crc;
    // The first frame follows 32 bytes of header, 44 of WAV header and two 4-byte seek entries, at
    // offset 84; the second is at 3084.
    layout.seekTable = {32 + 44 + 8, 32 + 44 + 8 + 3000};
    layout.wavHeader = fixture::WavHeader(4 * (73728 + 500));
    change(layout);
    return fixture::Concat({layout.Build(), FrameNoise(6000)});
  };
  // As with the current layout, element 0 has to be the unchanged file.
  return {
      {"legacy_plain", build([](fixture::LegacyLayout&) {})},
      {"legacy_total_frames_max", build([](fixture::LegacyLayout& l) { l.totalFrames = 0xFFFFFFFFu; })},
      {"legacy_total_frames_1m", build([](fixture::LegacyLayout& l) { l.totalFrames = 1u << 20; })},
      {"legacy_wav_header_bytes_max", build([](fixture::LegacyLayout& l) { l.wavHeaderBytesField = 0xFFFFFFFFll; })},
      {"legacy_wav_header_bytes_2p30", build([](fixture::LegacyLayout& l) { l.wavHeaderBytesField = 1ll << 30; })},
      {"legacy_seek_elements_max", build([](fixture::LegacyLayout& l) {
         // The flag is added to the Crc flag already set, so the header both announces an element
         // count and carries the false one.
         l.formatFlags |= ape::FormatFlag::HasSeekElementCount;
         l.seekElementCount = 0xFFFFFFFFu;
       })},
      {"legacy_terminating_bytes_max", build([](fixture::LegacyLayout& l) { l.wavTerminatingBytes = 0xFFFFFFFFu; })},
      {"legacy_final_blocks_max", build([](fixture::LegacyLayout& l) { l.finalFrameBlocks = 0xFFFFFFFFu; })},
  };
}

// Tags at the end of a small file claiming more than it holds.
std::vector<Claim> TagClaims() {
  // Swaps the sample's own tag for one whose size or count field has been falsified, leaving the
  // audio part as it was.
  auto withTag = [](auto change) {
    fixture::SampleCurrent sample;
    fixture::ApeTagBytes tag;
    tag.fields = {{"Title", fixture::TextValue("t")}, {"Artist", fixture::TextValue("a")}};
    change(tag);
    // Relies on the sample ending with exactly its tag; cutting that many bytes leaves the file
    // untagged.
    Bytes file(sample.bytes.begin(), sample.bytes.end() - static_cast<long>(sample.tag.size()));
    return fixture::Concat({file, tag.Build()});
  };
  // A single tag item without its value: 4 bytes of size, 4 of flags, the five letters of the key
  // and a zero, 14 bytes in all. The size claims 2147483632 bytes, 16 short of 2 GiB.
  Bytes hugeValue;
  fixture::PutLe32(hugeValue, 0x7FFFFFF0u);  // value size
  fixture::PutLe32(hugeValue, 0);            // flags
  fixture::PutText(hugeValue, "Cover");
  hugeValue.push_back(0);
  return {
      {"tag_size_16mib", withTag([](fixture::ApeTagBytes& t) { t.sizeField = 16 * 1024 * 1024 + 32; })},
      {"tag_size_max", withTag([](fixture::ApeTagBytes& t) { t.sizeField = 0xFFFFFFFFll; })},
      {"tag_fields_65536", withTag([](fixture::ApeTagBytes& t) { t.countField = 65536; })},
      {"tag_fields_max", withTag([](fixture::ApeTagBytes& t) { t.countField = 0xFFFFFFFFll; })},
      {"tag_field_value_2gib", [&] {
         // One field claiming a value of nearly 2 GiB, in a tag of a few bytes.
         fixture::SampleCurrent sample;
         Bytes file(sample.bytes.begin(), sample.bytes.end() - static_cast<long>(sample.tag.size()));
         fixture::ApeTagBytes footer;
         // The size covers the item and the 32-byte footer, 14 + 32 = 46, so the tag's own size is
         // truthful and only the item's value size lies.
         footer.sizeField = static_cast<int64_t>(hugeValue.size()) + 32;
         footer.countField = 1;
         return fixture::Concat({file, hugeValue, footer.Build()});
       }()},
  };
}

// The plain TESTs below share this name without clashing, because gtest registers the
// parameterised cases under Claims/HostileHeader.
class HostileHeader : public ::testing::TestWithParam<Claim> {};

// Header analysis takes what the file can hold (its tables are at most the
// file's size) and decoding at most a frame ring the file could fill: 32 MiB
// at any rate, more only for files large enough. A few kilobytes claiming
// anything stay well below that.
TEST_P(HostileHeader, AllocatesOnlyWhatTheFileJustifies) {
  const Claim& claim = GetParam();
  const Measured m = OpenAndDecode(claim.file);
  // Whether a claim is accepted is recorded and not asserted: either outcome passes as long as the
  // memory bounds hold.
  RecordProperty("opened", m.opened ? 1 : 0);
  RecordProperty("decoder", m.decoderBuilt ? 1 : 0);
  RecordProperty("decode_peak", static_cast<int>(m.decodePeak));
  // For the plain file of 6132 bytes this allows 392448 bytes plus 1 MiB, about 1.4 MB. The two
  // bounds below are fixed: a 32 MiB ring with 2 MiB to spare for one request and 8 MiB for the
  // total.
  EXPECT_LE(m.headerPeak, 64 * claim.file.size() + kMiB) << claim.name;
  EXPECT_LE(m.decodePeak, 40 * kMiB) << claim.name;
  EXPECT_LE(m.largest, 34 * kMiB) << claim.name;
}

std::vector<Claim> AllClaims() {
  std::vector<Claim> out = CurrentLayoutClaims();
  for (auto& c : LegacyLayoutClaims()) out.push_back(std::move(c));
  for (auto& c : TagClaims()) out.push_back(std::move(c));
  return out;
}

INSTANTIATE_TEST_SUITE_P(Claims, HostileHeader, ::testing::ValuesIn(AllClaims()),
                         [](const ::testing::TestParamInfo<Claim>& p) { return std::string(p.param.name); });

TEST(HostileHeader, PlainFilesOfBothLayoutsAreAcceptedSoTheClaimsAreWhatIsRefused) {
  for (const auto& claims : {CurrentLayoutClaims(), LegacyLayoutClaims()}) {
    // If the unchanged files were refused too, the memory test would pass without proving anything
    // about the claims.
    const Measured m = OpenAndDecode(claims[0].file);
    EXPECT_TRUE(m.opened) << claims[0].name;
    EXPECT_TRUE(m.decoderBuilt) << claims[0].name;
  }
}

TEST(HostileHeader, FramesLargerThanAnyRingTheFileJustifiesAreRefused) {
  for (const Claim& c : CurrentLayoutClaims()) {
    const std::string name = c.name;
    // At 4 bytes a block, 2^24 blocks are a 64 MiB frame, above the 40 MiB bound. The 2^23 claim
    // makes exactly 32 MiB and is therefore not listed.
    if (name != "blocks_per_frame_max" && name != "blocks_per_frame_2p31" && name != "blocks_per_frame_2p24") continue;
    const Measured m = OpenAndDecode(c.file);
    // Refusal at either stage satisfies this; it fails only if a decoder was built and the peak
    // went over the bound.
    EXPECT_FALSE(m.opened && m.decoderBuilt && m.decodePeak > 40 * kMiB) << name;
  }
}

// A real file decodes in about two frames of PCM (the ring holds one frame
// and a packet) plus the predictors' and reader's fixed buffers.
TEST(DecodeMemory, StaysNearTwoFramesOfPcm) {
  struct Case {
    int32_t version, level, bits, channels, blocksPerFrame;
  };
  const Case cases[] = {
      {3990, 2000, 16, 2, 73728}, {3990, 5000, 24, 2, 73728 * 4}, {3990, 1000, 16, 1, 4096},
      {3950, 4000, 16, 2, 0}, {3930, 3000, 8, 1, 0},
  };
  ape::test::TempDir dir;
  for (const Case& c : cases) {
    // A case with 0 leaves the frame size to the encoder, so this has to match the encoder's
    // choice for the version: 294912 blocks from 3950 on, 73728 before. A mismatch would shift
    // both the audio length and the memory bound.
    const int32_t bpf = c.blocksPerFrame > 0 ? c.blocksPerFrame : (c.version >= 3950 ? 73728 * 4 : 73728);
    // Three full frames and a short last one, so the ring is refilled several times and the final
    // partial frame is decoded as well.
    const int32_t blocks = 3 * bpf + 777;
    const auto pcm = ape::test::MakePcm(ape::test::Signal::Music, c.bits, c.channels, blocks);
    ape::EncoderOptions options;
    options.version = c.version;
    options.compressionLevel = c.level;
    options.blocksPerFrame = c.blocksPerFrame;
    const std::string path = dir.Path("f" + std::to_string(c.version) + "_" + std::to_string(c.level) + ".ape");
    ASSERT_EQ(ape::test::EncodeFile(path, pcm, ape::test::PcmFormat(c.bits, c.channels), options), 0);
    const auto bytes = ape::test::ReadFileBytes(path);
    const size_t framePcm = size_t(bpf) * size_t(c.channels * c.bits / 8);

    ape::MemoryFileIo io(bytes);
    std::vector<uint8_t> out(4096 * size_t(c.channels * c.bits / 8));
    size_t peak = 0;
    std::vector<uint8_t> decoded;
    {
      // The file bytes, the reader and the output buffer already exist at this point, which keeps
      // them out of the measurement. The scope ends the meter before the comparisons below
      // allocate.
      AllocationMeter meter;
      int32_t error = 0;
      auto* info = new ape::ApeInfo(&error, &io);
      ASSERT_EQ(error, 0);
      std::unique_ptr<ape::Decompressor> d(ape::CreateDecompressor(info, -1, -1, &error));
      ASSERT_TRUE(d);
      int32_t got = 0;
      // A call that returns 0 blocks marks the end; that last pass appends nothing.
      do {
        ASSERT_EQ(d->GetData(out.data(), 4096, &got), 0);
        peak = std::max(peak, meter.PeakBytes());
        decoded.insert(decoded.end(), out.begin(), out.begin() + got * (c.channels * c.bits / 8));
      } while (got > 0);
      d.reset();
      peak = std::max(peak, meter.PeakBytes());
    }
    // The meter counted the decoded copy too; take it out.
    const size_t decodedCopy = decoded.capacity();
    EXPECT_EQ(decoded, pcm) << c.version << "/" << c.level;
    // The min keeps the unsigned subtraction from wrapping if the copy is larger than the peak.
    // For 24-bit stereo, a frame is 294912 * 6 = 1769472 bytes, so the limit is 5636096.
    EXPECT_LE(peak - std::min(peak, decodedCopy), 2 * framePcm + 2 * kMiB)
        << c.version << "/" << c.level << " frame of " << framePcm << " bytes";
  }
}

// --- WAV input ---

Bytes RiffStart(uint32_t riffSize) {
  Bytes out;
  fixture::PutText(out, "RIFF");
  fixture::PutLe32(out, riffSize);
  fixture::PutText(out, "WAVE");
  return out;
}

// Writes the size exactly as given, whatever the body's length, which is how the false lengths are
// made. No pad byte is added; a caller with an odd size puts it in the body.
Bytes Chunk(const char* id, uint32_t size, const Bytes& body) {
  Bytes out;
  fixture::PutText(out, id);
  fixture::PutLe32(out, size);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// The 16-byte body for 16-bit stereo PCM at 44100 Hz: 176400 bytes a second, 4 bytes a block.
Bytes PcmFmt() {
  Bytes fmt;
  fixture::PutLe16(fmt, 1);
  fixture::PutLe16(fmt, 2);
  fixture::PutLe32(fmt, 44100);
  fixture::PutLe32(fmt, 44100 * 4);
  fixture::PutLe16(fmt, 4);
  fixture::PutLe16(fmt, 16);
  return fmt;
}

struct WavCase {
  const char* name;
  Bytes bytes;
  bool accepted;
};

TEST(WavInput, LengthsPastTheStreamAreReadOnlyAsFarAsTheStreamGoes) {
  Bytes manyChunks = RiffStart(0xFFFFFFFFu);
  for (int i = 0; i < 20000; ++i) {
    // Size 1 with two body bytes: RIFF pads odd chunks to an even length, and without the pad the
    // next id would be read one byte off. Each chunk takes 10 bytes, 200000 in all.
    Bytes c = Chunk("junk", 1, {7, 0});
    manyChunks.insert(manyChunks.end(), c.begin(), c.end());
  }
  manyChunks = fixture::Concat({manyChunks, Chunk("fmt ", 16, PcmFmt()), Chunk("data", 8, Bytes(8, 1))});
  const WavCase cases[] = {
      {"list_chunk_2gib", fixture::Concat({RiffStart(100), Chunk("fmt ", 16, PcmFmt()), Chunk("LIST", 0x7FFFFFF0u, Bytes(64, 0))}), false},
      {"list_chunk_4gib", fixture::Concat({RiffStart(100), Chunk("fmt ", 16, PcmFmt()), Chunk("LIST", 0xFFFFFFFFu, Bytes(64, 0))}), false},
      {"fmt_chunk_4gib", fixture::Concat({RiffStart(100), Chunk("fmt ", 0xFFFFFFF0u, PcmFmt())}), false},
      {"fmt_chunk_64mib", fixture::Concat({RiffStart(100), Chunk("fmt ", 64u << 20, PcmFmt())}), false},
      {"riff_size_max", fixture::Concat({RiffStart(0xFFFFFFFFu), Chunk("fmt ", 16, PcmFmt()), Chunk("data", 8, Bytes(8, 1))}), true},
      {"data_past_the_end", fixture::Concat({RiffStart(100), Chunk("fmt ", 16, PcmFmt()), Chunk("data", 0x7FFFFFF0u, Bytes(8, 1))}), true},
      {"twenty_thousand_chunks", manyChunks, true},
  };
  for (const WavCase& c : cases) {
    // fmemopen takes a non-const pointer, but a stream opened with "rb" only reads, so the cast
    // does not lead to a write.
    FILE* in = fmemopen(const_cast<uint8_t*>(c.bytes.data()), c.bytes.size(), "rb");
    ASSERT_NE(in, nullptr);
    ape::WavStream stream;
    AllocationMeter meter;
    const std::string reason = ape::ReadWavHeader(in, &stream);
    const size_t peak = meter.PeakBytes();
    std::fclose(in);
    // An empty reason means the header was accepted.
    EXPECT_EQ(reason.empty(), c.accepted) << c.name << ": " << reason;
    EXPECT_LE(stream.header.size(), c.bytes.size()) << c.name;
    EXPECT_LE(peak, 4 * c.bytes.size() + kMiB) << c.name;
  }
}

// --- CUE sheets ---

std::string WriteText(const ape::test::TempDir& dir, const std::string& name, const std::string& text) {
  const std::string path = dir.Path(name);
  ape::test::WriteFileBytes(path, Bytes(text.begin(), text.end()));
  return path;
}

TEST(CueInput, HugeTokensAndManyTracksLoadAndOversizedSheetsAreRefused) {
  ape::test::TempDir dir;
  std::string many = "FILE \"a.ape\" WAVE\n";
  const int kTracks = 5000;
  for (int i = 1; i <= kTracks; ++i) {
    char line[96];
    // Each track starts later than the one before, with seconds under 60 and frames under 75;
    // track 5000 is at 83:20:50. The longest entry fits easily in the 96 characters.
    std::snprintf(line, sizeof line, "TRACK %d AUDIO\nTITLE \"t%d\"\nINDEX 01 %d:%02d:%02d\n", i, i, i / 60,
                  i % 60, i % 75);
    many += line;
  }
  // Tokens far longer than a field keeps (64 characters) are read in time
  // linear in their length; sheets of more than 1 MiB are refused outright.
  const std::string longText(1000000, 'x');
  // The leading newline ends the unquoted title; without it the FILE line would run on from the
  // long word.
  const std::string tail = "\nFILE \"a.ape\" WAVE\nTRACK 1 AUDIO\nINDEX 01 00:00:00\n";
  struct Case {
    const char* name;
    std::string text;
    cue::CueLoadResult result;
    uint32_t tracks;
  };
  const Case cases[] = {
      {"many_tracks", many, cue::kCueLoaded, kTracks},
      {"quoted_1e6", "TITLE \"" + longText + "\"" + tail, cue::kCueLoaded, 1},
      {"word_1e6", "TITLE " + longText + tail, cue::kCueLoaded, 1},
      {"number_1e6", "FILE \"a.ape\" WAVE\nTRACK " + std::string(1000000, '9') + " AUDIO\nINDEX 01 00:00:00\n",
       cue::kCueLoaded, 1},
      {"quoted_4mib", "TITLE \"" + std::string(4 << 20, 'x') + "\"" + tail, cue::kCueScannerFailed, 0},
      {"word_4mib", "TITLE " + std::string(4 << 20, 'x') + tail, cue::kCueScannerFailed, 0},
  };
  for (const Case& c : cases) {
    const std::string path = WriteText(dir, std::string(c.name) + ".cue", c.text);
    // The loaded sheet is shared state, so the lock is held from the load through the checks to
    // FreeCueSheet, and released at the end of each pass.
    auto lock = cue::LockCueSheets();
    cue::CueLoadError error;
    const cue::CueLoadResult result = cue::LoadCueSheet(path.c_str(), &error);
    EXPECT_EQ(result, c.result) << c.name << ": " << error.message;
    if (c.result == cue::kCueScannerFailed) {
      EXPECT_STREQ(error.message, "CUE sheet too large") << c.name;
    }
    // A refused sheet must still leave a sheet to look at, with no tracks in it.
    const cue::CueSheet* sheet = cue::CurrentCueSheet();
    ASSERT_NE(sheet, nullptr) << c.name;
    EXPECT_EQ(sheet->trackCount, c.tracks) << c.name;
    EXPECT_LE(sheet->trackCount, sheet->capacity) << c.name;
    // Strictly less, so that the terminating zero fits as well.
    EXPECT_LT(std::strlen(sheet->title), size_t(cue::kCueTextSize)) << c.name;
    // Only the many-tracks case gets here. Its last entry, index 4999, must still hold number 5000
    // and title t5000 after the table has grown.
    if (c.tracks == uint32_t(kTracks)) {
      EXPECT_EQ(sheet->tracks[kTracks - 1].number, kTracks);
      EXPECT_STREQ(sheet->tracks[kTracks - 1].title, ("t" + std::to_string(kTracks)).c_str());
    }
    cue::FreeCueSheet();
  }
}

}  // namespace
