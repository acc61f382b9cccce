/*
 * Builds small APE files in memory, runs the header reader over them and compares the resulting
 * record with numbers worked out by hand. A layout fixture holds the header fields, Build turns
 * them into bytes, a helper appends dummy frames, and the local Analyze keeps the result code, the
 * failure kind and the filled record. Frame contents are constant filler, since the checks concern
 * header fields, tables and sizes. The accepted layouts come first, then a table of damaged
 * headers that must each give a specific failure, and finally an unknown file size and a reused
 * record.
 */
#include "ape/container/ape_header_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ape/container/error_code.h"
#include "ape/container/memory_file_io.h"
#include "tests/container/ape_fixture.h"

namespace {

using ape::ApeFileInfo;
using ape::ApeHeaderReader;
using Failure = ape::ApeHeaderReader::Failure;
using fixture::Bytes;
using fixture::Concat;
using fixture::CurrentLayout;
using fixture::LegacyLayout;
using fixture::Repeat;

// The stored WAV header has to agree with the frames: two full frames of 73728 blocks and a last
// one of 1000, at 4 bytes a block, make 593824 bytes of PCM.
CurrentLayout ThreeFrames() {
  CurrentLayout h;
  h.seekTable = {0, 0, 0};  // filled in by CurrentFile
  h.wavHeader = fixture::WavHeader(2 * 73728 * 4 + 1000 * 4);
  return h;
}

// A current-layout file: the header, three frames of 100 bytes each, then
// whatever the test appends.
Bytes CurrentFile(CurrentLayout h, const Bytes& tail = {}) {
  // The header is built once just to learn its length, which depends on the number of seek entries
  // and not their values. The entries must therefore be in the table beforehand. Offsets count
  // from the start of the APE header, so data a test puts in front does not change them. The
  // layout is a copy: the caller's own table keeps its zeros, but its Build still has the right
  // size.
  const size_t start = h.Build().size();
  for (size_t i = 0; i < h.seekTable.size(); ++i) h.seekTable[i] = static_cast<uint32_t>(start + 100 * i);
  return Concat({h.Build(), Repeat(0x77, 100 * h.totalFrames), tail});
}

// Result and failure have no initial value and may be read only after Analyze has filled them in.
struct Analysis {
  int32_t result;
  Failure failure;
  ApeFileInfo info;
};

// The io and the reader end with this function, so the tables in the record have to outlive both.
// The failure must be asked of the same reader that ran the analysis.
void Analyze(const Bytes& bytes, Analysis* out) {
  ape::MemoryFileIo io(bytes);
  ApeHeaderReader reader(&io);
  out->result = reader.Analyze(&out->info);
  out->failure = reader.LastFailure();
}

// Leading data may be an ID3v2 tag, zeros after it, or arbitrary bytes that are scanned for the
// magic.
TEST(FindStartTest, LocatesTheMagicAfterLeadingData) {
  const Bytes header = CurrentFile(ThreeFrames());
  struct Case {
    const char* label;
    Bytes lead;
    int32_t expected;
  };
  // A tag is 10 bytes of header plus its body: 10 + 100 + 3 zeros gives 113, and a footer adds
  // another 10 for 123. The scan limit of 0x100000 bytes is inclusive and counts from the end of
  // the tag, so the last case still finds the magic at 60 + 0x100000.
  const Case cases[] = {
      {"none", {}, 0},
      {"id3v2_then_zeros", Concat({fixture::Id3v2Tag(100), Repeat(0, 3)}), 113},
      // With the footer flag the zeros are not skipped but scanned over.
      {"id3v2_footer_then_zeros", Concat({fixture::Id3v2Tag(100, true), Repeat(0, 3)}), 123},
      {"junk", Repeat(0x11, 5000), 5000},
      {"junk_at_the_scan_limit", Repeat(0x11, 0x100000), 0x100000},
      {"junk_past_the_scan_limit", Repeat(0x11, 0x100001), -1},
      {"id3v2_then_junk_at_limit", Concat({fixture::Id3v2Tag(50), Repeat(0x11, 0x100000)}), 60 + 0x100000},
  };
  for (const Case& c : cases) {
    ape::MemoryFileIo io(Concat({c.lead, header}));
    // Starting at 7 instead of 0 shows that the search does not depend on the current position,
    // and makes a restored position distinguishable from a plain rewind.
    ASSERT_EQ(io.Seek(7, ape::SeekOrigin::Begin), 0);
    ApeHeaderReader reader(&io);
    EXPECT_EQ(reader.FindStart(), c.expected) << c.label;
    // Found: positioned at the magic; not found: back where it was.
    EXPECT_EQ(io.GetPosition(), c.expected >= 0 ? c.expected : 7) << c.label;
  }
}

// Nothing at all, three of the four bytes needed, and a tag with nothing behind it: in each case
// there is no complete word to compare with the magic.
TEST(FindStartTest, FailsOnFilesTooShortForTheFirstWord) {
  const Bytes cases[] = {{}, {'M', 'A', 'C'}, fixture::Id3v2Tag(20)};
  for (const Bytes& bytes : cases) {
    ape::MemoryFileIo io(bytes);
    EXPECT_EQ(ApeHeaderReader(&io).FindStart(), -1) << bytes.size() << " bytes";
  }
}

// A null io is accepted by the constructor and reported by Analyze. The second half uses a good
// file, so the null record alone causes the error.
TEST(AnalyzeTest, MissingIoOrRecordIsAnInvalidParameter) {
  ApeFileInfo info;
  EXPECT_EQ(ApeHeaderReader(nullptr).Analyze(&info), ape::ErrorCode::InvalidParameter);
  ape::MemoryFileIo io(CurrentFile(ThreeFrames()));
  EXPECT_EQ(ApeHeaderReader(&io).Analyze(nullptr), ape::ErrorCode::InvalidParameter);
}

TEST(AnalyzeTest, ReadsTheCurrentLayoutAndDerivesTheRest) {
  CurrentLayout h = ThreeFrames();
  h.wavTerminatingBytes = 8;
  // The lead is 10 + 200 + 2 = 212 bytes. It counts towards the file's total size but not towards
  // the seek entries, which are relative to the APE header.
  const Bytes lead = Concat({fixture::Id3v2Tag(200), Repeat(0, 2)});
  const Bytes file = Concat({lead, CurrentFile(h, Repeat(0x99, 8))});
  Analysis a;
  Analyze(file, &a);
  ASSERT_EQ(a.result, 0);
  const ApeFileInfo& f = a.info;
  EXPECT_EQ(f.junkHeaderBytes, 212);
  EXPECT_EQ(f.version, 3990);
  EXPECT_EQ(f.compressionLevel, 2000);
  EXPECT_EQ(f.formatFlags, 0);
  EXPECT_EQ(f.totalFrames, 3);
  EXPECT_EQ(f.blocksPerFrame, 73728);
  EXPECT_EQ(f.finalFrameBlocks, 1000);
  EXPECT_EQ(f.channels, 2);
  EXPECT_EQ(f.sampleRate, 44100);
  EXPECT_EQ(f.bitsPerSample, 16);
  EXPECT_EQ(f.bytesPerSample, 2);
  EXPECT_EQ(f.blockAlign, 4);
  EXPECT_EQ(f.totalBlocks, 2 * 73728 + 1000);
  EXPECT_EQ(f.wavDataBytes, (2 * 73728 + 1000) * 4);
  EXPECT_EQ(f.wavHeaderBytes, 44);
  EXPECT_EQ(f.wavTerminatingBytes, 8);
  EXPECT_EQ(f.wavTotalBytes, f.wavDataBytes + 44 + 8);
  EXPECT_EQ(f.apeTotalBytes, static_cast<int32_t>(file.size()));
  // 148456 blocks at 44100 Hz last 3366.3 ms, cut to 3366. The bitrate below divides bits by
  // milliseconds, which gives kilobits per second, and uses the already truncated length; the same
  // order is needed here to match.
  EXPECT_EQ(f.lengthMs, static_cast<int32_t>((2 * 73728 + 1000) * 1000.0 / 44100));
  EXPECT_EQ(f.averageBitrate, static_cast<int32_t>(file.size() * 8.0 / f.lengthMs));
  // 44100 blocks of 4 bytes are 1411200 bits per second, cut to 1411 kilobits.
  EXPECT_EQ(f.decompressedBitrate, 1411);
  ASSERT_EQ(f.seekTableElements, 3);
  const int32_t headerBytes = static_cast<int32_t>(h.Build().size());
  EXPECT_EQ(f.seekByteTable[0], static_cast<uint32_t>(headerBytes));
  EXPECT_EQ(f.seekByteTable[2], static_cast<uint32_t>(headerBytes + 200));
  EXPECT_FALSE(f.seekBitTable);
  ASSERT_TRUE(f.wavHeaderData);
  EXPECT_EQ(std::memcmp(f.wavHeaderData.Get(), h.wavHeader.data(), 44), 0);
  ASSERT_TRUE(f.descriptor);
  EXPECT_EQ(f.descriptor->descriptorBytes, 52u);
  EXPECT_EQ(f.descriptor->seekTableBytes, 12u);
}

// Both structures are 8 bytes longer than the usual 52 and 24. The reader has to advance by the
// stored lengths; if it used its own structure sizes, the seek table and the WAV header would be
// read 8 or 16 bytes too early, which the RIFF check would reveal.
TEST(AnalyzeTest, LongerDescriptorAndHeaderAreSteppedOver) {
  CurrentLayout h = ThreeFrames();
  h.descriptorBytes = 60;
  h.headerBytes = 32;
  Analysis a;
  Analyze(CurrentFile(h), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.totalFrames, 3);
  EXPECT_EQ(a.info.seekTableElements, 3);
  EXPECT_EQ(a.info.seekByteTable[0], 60u + 32u + 12u + 44u);
  EXPECT_EQ(std::memcmp(a.info.wavHeaderData.Get(), "RIFF", 4), 0);
}

// 3980 is the first version with a descriptor, and 3979 the last without one, so the two halves
// pin the boundary from both sides.
TEST(AnalyzeTest, VersionDecidesTheLayout) {
  CurrentLayout current = ThreeFrames();
  current.version = 3980;
  Analysis a;
  Analyze(CurrentFile(current), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_TRUE(a.info.descriptor);

  LegacyLayout legacy;
  legacy.version = 3979;
  legacy.seekTable = {40, 90};
  legacy.formatFlags = 0x20;
  Analysis b;
  Analyze(Concat({legacy.Build(), Repeat(1, 100)}), &b);
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.info.version, 3979);
  EXPECT_FALSE(b.info.descriptor);
  EXPECT_EQ(b.info.blocksPerFrame, 294912);
}

// With flag 0x20 no WAV header is stored, so the first frame follows the seek table directly at 52
// + 24 + 12 = 88. The record still reports 44 bytes, the size of the header to be generated, while
// its data pointer stays empty.
TEST(AnalyzeTest, CreateWavHeaderStandsInFor44Bytes) {
  CurrentLayout h = ThreeFrames();
  h.formatFlags = 0x20;
  h.wavHeader.clear();
  Analysis a;
  Analyze(CurrentFile(h), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.wavHeaderBytes, 44);
  EXPECT_FALSE(a.info.wavHeaderData);
  EXPECT_EQ(a.info.seekByteTable[0], 52u + 24u + 12u);
}

// The current layout accepts zero frames, unlike the legacy one, which refuses them in the bad
// cases below. A length of zero must also give a bitrate of zero, as it would otherwise be the
// divisor.
TEST(AnalyzeTest, CurrentLayoutWithoutFramesHasNoLength) {
  CurrentLayout h;
  h.totalFrames = 0;
  h.blocksPerFrame = 73728;
  h.finalFrameBlocks = 0;
  h.formatFlags = 0x20;
  Analysis a;
  Analyze(h.Build(), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.totalBlocks, 0);
  EXPECT_EQ(a.info.wavDataBytes, 0);
  EXPECT_EQ(a.info.lengthMs, 0);
  EXPECT_EQ(a.info.averageBitrate, 0);
  EXPECT_EQ(a.info.seekTableElements, 0);
}

// A rate of zero is accepted, so both divisions that depend on it, the length by the rate and the
// bitrate by the length, have to yield zero.
TEST(AnalyzeTest, SampleRateZeroGivesNoLengthInsteadOfDividing) {
  CurrentLayout h = ThreeFrames();
  h.sampleRate = 0;
  Analysis a;
  Analyze(CurrentFile(h), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.lengthMs, 0);
  EXPECT_EQ(a.info.averageBitrate, 0);
  EXPECT_EQ(a.info.decompressedBitrate, 0);
}

// Either factor being zero makes the block size zero, and with it the PCM size and the
// decompressed bitrate. The block count comes from the frame fields alone and stays at 148456.
TEST(AnalyzeTest, NoChannelsOrBitsLeaveEmptyBlocks) {
  struct Case {
    uint16_t channels, bits;
  };
  for (const Case c : {Case{0, 16}, Case{2, 0}, Case{0, 0}}) {
    CurrentLayout h = ThreeFrames();
    h.channels = c.channels;
    h.bitsPerSample = c.bits;
    Analysis a;
    Analyze(CurrentFile(h), &a);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.info.blockAlign, 0);
    EXPECT_EQ(a.info.wavDataBytes, 0);
    EXPECT_EQ(a.info.decompressedBitrate, 0);
    EXPECT_EQ(a.info.totalBlocks, 2 * 73728 + 1000);
  }
}

// At 1 Hz each block lasts 1000 ms, so 50331648 blocks give 50331648000 ms, far beyond a 32-bit
// integer. The final frame is as long as the others, which is the largest length allowed for it.
TEST(AnalyzeTest, VeryLowSampleRateGivesALengthPast32Bits) {
  CurrentLayout h = ThreeFrames();
  h.blocksPerFrame = 0x1000000;
  h.finalFrameBlocks = 0x1000000;
  h.channels = 1;
  h.sampleRate = 1;
  Analysis a;
  Analyze(CurrentFile(h), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.totalBlocks, 3 * 0x1000000);
  EXPECT_EQ(a.info.lengthMs, int64_t{3} * 0x1000000 * 1000);
}

// Counts past 32 bits: blocks, PCM bytes and the size of the WAV file, and
// the header that stands in for a WAV file of that size (RF64).
TEST(AnalyzeTest, TotalsPast32BitsAreCountedWhole) {
  // 99 full frames of 0x4000000 blocks plus 5 make 6643777541 blocks, or about 24.7 GiB of PCM. A
  // plain WAV header cannot state that size, so the generated one grows from 44 to 80 bytes by the
  // 36-byte ds64 chunk of RF64.
  CurrentLayout h = ThreeFrames();
  h.totalFrames = 100;
  h.seekTable.assign(100, 0);
  h.blocksPerFrame = 0x4000000;
  h.finalFrameBlocks = 5;
  h.formatFlags = 0x20;
  h.wavHeader.clear();
  h.wavTerminatingBytes = 3;
  Analysis a;
  Analyze(CurrentFile(h, Repeat(0, 3)), &a);
  ASSERT_EQ(a.result, 0);
  const int64_t blocks = int64_t{99} * 0x4000000 + 5;
  EXPECT_EQ(a.info.totalBlocks, blocks);
  EXPECT_EQ(a.info.wavDataBytes, blocks * 4);
  EXPECT_EQ(a.info.wavHeaderBytes, 80);
  EXPECT_EQ(a.info.wavTotalBytes, blocks * 4 + 80 + 3);
  EXPECT_EQ(a.info.lengthMs, static_cast<int64_t>(blocks * 1000.0 / 44100));
}

// A file of 5.5 GiB whose frames of 512 MiB of PCM lie 768 MiB apart, across
// 2 and 4 GiB: the stored offsets wrap and the reader puts the wraps back
// by the frames' order. Only the header's bytes are held.
TEST(AnalyzeTest, SeekTableOffsetsPast4GiBAreReconstructed) {
  // Each frame holds 2^27 blocks of 4 bytes, 512 MiB of PCM. The steps are longer than that but
  // shorter than twice as much, the reach that the seek offset tests expect for large frames.
  constexpr int64_t kStep = int64_t{768} << 20;
  CurrentLayout h = ThreeFrames();
  h.totalFrames = 8;
  h.blocksPerFrame = 1 << 27;
  h.finalFrameBlocks = 1000;
  h.seekTable.assign(8, 0);
  std::vector<int64_t> offsets;
  for (int64_t i = 0; i < 8; ++i) offsets.push_back(static_cast<int64_t>(h.Build().size()) + i * kStep);
  // The cast drops everything above 32 bits, just as the stored table does. Frame 5 starts near
  // 3840 MiB and is kept; frame 6 starts near 4608 MiB and is stored as about 512 MiB.
  for (size_t i = 0; i < 8; ++i) h.seekTable[i] = static_cast<uint32_t>(offsets[i]);
  ASSERT_LT(h.seekTable[6], h.seekTable[5]);  // the wrap at 4 GiB
  ape::MemoryFileIo io(h.Build());
  // Gives the file its full size without holding the frames, so the size checks in the reader see
  // room for all eight offsets.
  io.Extend(offsets[7] + 4096, {});
  ApeHeaderReader reader(&io);
  ApeFileInfo info;
  ASSERT_EQ(reader.Analyze(&info), 0) << reader.LastFailureText();
  ASSERT_EQ(info.seekTableElements, 8);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(info.seekByteTable[i], static_cast<uint64_t>(offsets[i])) << i;
  EXPECT_EQ(info.apeTotalBytes, offsets[7] + 4096);
  EXPECT_EQ(info.totalBlocks, int64_t{7} * (1 << 27) + 1000);
}

// The pairs sit on both sides of each boundary. From 3950 on a frame has 294912 blocks and from
// 3900 on 73728, whatever the level; 3800 reaches 73728 only at level 4000, and anything older has
// 9216.
TEST(AnalyzeLegacyTest, BlocksPerFrameFollowVersionAndLevel) {
  struct Case {
    uint16_t version, level;
    int32_t blocksPerFrame;
  };
  const Case cases[] = {
      {3800, 4000, 73728}, {3800, 3000, 9216}, {3799, 4000, 9216}, {3900, 1000, 73728},
      {3949, 2000, 73728}, {3950, 2000, 294912}, {3970, 5000, 294912}, {3000, 4000, 9216},
  };
  for (const Case& c : cases) {
    LegacyLayout h;
    h.version = c.version;
    h.compressionLevel = c.level;
    h.formatFlags = 0x20;
    h.seekTable = {40, 90};
    h.seekBits = {0, 3};
    Analysis a;
    Analyze(Concat({h.Build(), Repeat(1, 100)}), &a);
    ASSERT_EQ(a.result, 0) << c.version;
    EXPECT_EQ(a.info.blocksPerFrame, c.blocksPerFrame) << c.version << "/" << c.level;
  }
}

// Flag 0x1 means 8 bits and wins over 0x8, which means 24, so 0x9 gives 8. Without either the
// depth is 16, and 0x2 has no influence on it.
TEST(AnalyzeLegacyTest, BitsComeFromTheFlags) {
  struct Case {
    uint16_t flags;
    int32_t bits;
  };
  const Case cases[] = {{0x0, 16}, {0x1, 8}, {0x8, 24}, {0x9, 8}, {0x2, 16}};
  for (const Case& c : cases) {
    LegacyLayout h;
    // 0x20 is added so that no stored WAV header is expected in the file.
    h.formatFlags = static_cast<uint16_t>(c.flags | 0x20);
    h.seekTable = {40, 90};
    Analysis a;
    Analyze(Concat({h.Build(), Repeat(1, 100)}), &a);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.info.bitsPerSample, c.bits) << "flags " << c.flags;
    EXPECT_EQ(a.info.blockAlign, c.bits / 8 * 2);
  }
}

TEST(AnalyzeLegacyTest, ReadsExtraValueSeekCountWavHeaderAndTables) {
  LegacyLayout h;
  h.version = 3800;
  // 0x04 announces the extra value and 0x10 the seek count. 0x20 is left out, so the WAV header is
  // read from the file. The extra value itself is not compared, but if it were not stepped over,
  // the fields after it would be read from the wrong place.
  h.formatFlags = 0x04 | 0x10 | 0x02;
  h.extraHeaderValue = 0xDEADBEEF;
  // Three entries for two frames: when a count is stored, it decides the table's length and the
  // frame count does not.
  h.seekElementCount = 3;
  h.totalFrames = 2;
  // This version and level use frames of 9216 blocks, so the PCM is 9216 + 500 blocks of 4 bytes,
  // or 38864 bytes.
  h.wavHeader = fixture::WavHeader(9216 * 4 + 500 * 4);
  h.seekTable = {100, 200, 300};
  h.seekBits = {7, 8, 9};
  h.wavTerminatingBytes = 4;
  const Bytes file = Concat({fixture::Repeat(0, 16), h.Build(), Repeat(1, 300), Repeat(2, 4)});
  Analysis a;
  Analyze(file, &a);
  ASSERT_EQ(a.result, 0);
  const ApeFileInfo& f = a.info;
  EXPECT_EQ(f.junkHeaderBytes, 16);
  EXPECT_EQ(f.version, 3800);
  EXPECT_EQ(f.seekTableElements, 3);
  EXPECT_EQ(f.seekByteTable[2], 300u);
  ASSERT_TRUE(f.seekBitTable);
  EXPECT_EQ(f.seekBitTable[1], 8);
  ASSERT_TRUE(f.wavHeaderData);
  EXPECT_EQ(std::memcmp(f.wavHeaderData.Get(), h.wavHeader.data(), 44), 0);
  EXPECT_EQ(f.totalBlocks, 9216 + 500);
  EXPECT_EQ(f.wavTerminatingBytes, 4);
}

// Flag 0x10 is not set, so no count is stored and the four frames determine the table's length.
TEST(AnalyzeLegacyTest, WithoutSeekCountTheTableHasOneEntryPerFrame) {
  LegacyLayout h;
  h.version = 3810;
  h.formatFlags = 0x20;
  h.totalFrames = 4;
  h.seekTable = {1, 2, 3, 4};
  Analysis a;
  Analyze(Concat({h.Build(), Repeat(1, 100)}), &a);
  ASSERT_EQ(a.result, 0);
  EXPECT_EQ(a.info.seekTableElements, 4);
  EXPECT_EQ(a.info.seekByteTable[3], 4u);
  EXPECT_FALSE(a.info.seekBitTable);  // only up to 3800
}

// Headers that are cut short, hold impossible values or announce tables
// larger than the file: refused before anything is allocated for them.
struct BadCase {
  // Also becomes the test's name, so it must be unique and consist of letters, digits and
  // underscores.
  const char* label;
  Bytes file;
  Failure failure;
};

// The frame data has a fixed length instead of following the frame count as in CurrentFile.
// Otherwise the case with 0x7FFFFFFF frames would try to build over 200 GB of filler. The seek
// entries stay zero. Edits are plain function pointers, so the lambdas passed in cannot capture
// anything.
Bytes CurrentWith(void (*edit)(CurrentLayout&), size_t frameBytes = 300) {
  CurrentLayout h = ThreeFrames();
  edit(h);
  return Concat({h.Build(), Repeat(0x77, frameBytes)});
}

Bytes LegacyWith(void (*edit)(LegacyLayout&)) {
  LegacyLayout h;
  h.formatFlags = 0x20;
  h.seekTable = {40, 90};
  edit(h);
  return Concat({h.Build(), Repeat(1, 100)});
}

// n must not exceed the size, since the end iterator is computed without a check.
Bytes Prefix(const Bytes& bytes, size_t n) { return Bytes(bytes.begin(), bytes.begin() + n); }

class BadHeaderTest : public ::testing::TestWithParam<BadCase> {};

// The result is -1 for every case, so it is the failure kind that shows the header was refused for
// the intended reason.
TEST_P(BadHeaderTest, IsRefused) {
  Analysis a;
  Analyze(GetParam().file, &a);
  EXPECT_EQ(a.result, -1);
  EXPECT_EQ(a.failure, GetParam().failure);
}

// Several cases miss the limit by the least possible amount. After the two fixed structures the
// file has 12 + 44 + 300 = 356 bytes, and the seek table that is just too long claims 360, one
// entry more. Final frames of 73729 and 294913 blocks exceed their full frames by one. Values with
// the top bit set, such as 0x80000010, would turn negative in a signed 32-bit integer.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadHeaderTest,
    ::testing::Values(
        BadCase{"empty", {}, Failure::NotApe},
        BadCase{"no_magic", Repeat('x', 4000), Failure::NotApe},
        BadCase{"descriptor_cut_short", Prefix(CurrentFile(ThreeFrames()), 40),
                Failure::Truncated},
        BadCase{"header_cut_short", Prefix(CurrentFile(ThreeFrames()), 60),
                Failure::Truncated},
        BadCase{"seek_table_beyond_file", CurrentWith([](CurrentLayout& h) { h.seekTableBytesField = 0xFFFFFFF0; }),
                Failure::Truncated},
        BadCase{"seek_table_just_beyond_file",
                CurrentWith([](CurrentLayout& h) { h.seekTableBytesField = 12 + 44 + 300 + 4; }),
                Failure::Truncated},
        BadCase{"wav_header_beyond_file", CurrentWith([](CurrentLayout& h) { h.wavHeaderBytesField = 0x7FFFFFFF; }),
                Failure::Truncated},
        BadCase{"wav_header_above_31_bits",
                CurrentWith([](CurrentLayout& h) { h.wavHeaderBytesField = 0x80000010; }), Failure::Truncated},
        BadCase{"descriptor_length_beyond_file",
                CurrentWith([](CurrentLayout& h) { h.descriptorBytesField = 0x40000000; }), Failure::Truncated},
        BadCase{"header_length_beyond_file",
                CurrentWith([](CurrentLayout& h) { h.headerBytesField = 0xFFFFFFFF; }), Failure::Truncated},
        BadCase{"terminating_data_beyond_file",
                CurrentWith([](CurrentLayout& h) { h.wavTerminatingBytes = 0x10000000; }), Failure::Truncated},
        BadCase{"33_channels", CurrentWith([](CurrentLayout& h) { h.channels = 33; }), Failure::Implausible},
        BadCase{"40_bits", CurrentWith([](CurrentLayout& h) { h.bitsPerSample = 40; }), Failure::Implausible},
        BadCase{"zero_blocks_per_frame", CurrentWith([](CurrentLayout& h) { h.blocksPerFrame = 0; }),
                Failure::Implausible},
        BadCase{"negative_blocks_per_frame", CurrentWith([](CurrentLayout& h) { h.blocksPerFrame = 0x80000000; }),
                Failure::Implausible},
        BadCase{"frame_bytes_overflow_32_bits",
                CurrentWith([](CurrentLayout& h) {
                  // 0x10000000 blocks of 8 channels at 2 bytes are exactly 2^32 bytes, which would
                  // wrap to 0 in 32 bits and look like a tiny frame.
                  h.blocksPerFrame = 0x10000000;
                  h.channels = 8;
                }),
                Failure::Implausible},
        BadCase{"final_frame_longer_than_frames",
                CurrentWith([](CurrentLayout& h) { h.finalFrameBlocks = 73729; }), Failure::Implausible},
        BadCase{"more_frames_than_bytes", CurrentWith([](CurrentLayout& h) { h.totalFrames = 0x7FFFFFFF; }),
                Failure::Implausible},
        BadCase{"negative_sample_rate", CurrentWith([](CurrentLayout& h) { h.sampleRate = 0x80000000; }),
                Failure::Implausible},
        BadCase{"legacy_zero_frames", LegacyWith([](LegacyLayout& h) { h.totalFrames = 0; }), Failure::Implausible},
        BadCase{"legacy_cut_short", Prefix(LegacyWith([](LegacyLayout&) {}), 20),
                Failure::Truncated},
        BadCase{"legacy_seek_count_beyond_file",
                LegacyWith([](LegacyLayout& h) {
                  // Without this flag the count below would not be read. At 4 bytes an entry it
                  // asks for 0xFFFFFFFC bytes.
                  h.formatFlags |= 0x10;
                  h.seekElementCount = 0x3FFFFFFF;
                }),
                Failure::Truncated},
        BadCase{"legacy_seek_bits_beyond_file",
                LegacyWith([](LegacyLayout& h) {
                  // Versions up to 3800 have a bit table of one byte per entry after the seek
                  // table, so an older one is needed to reach that check.
                  h.version = 3700;
                  h.formatFlags |= 0x10;
                  h.seekElementCount = 25;  // 100 bytes of entries fit, the 25 bit bytes do not
                  h.seekTable.clear();
                }),
                Failure::Truncated},
        BadCase{"legacy_wav_header_beyond_file",
                LegacyWith([](LegacyLayout& h) {
                  // Clearing 0x20 makes the reader use the stored WAV header length, which is
                  // positive but about 16 MiB in a file of a few hundred bytes.
                  h.formatFlags = 0;
                  h.wavHeaderBytesField = 0x00FFFFFF;
                }),
                Failure::Truncated},
        BadCase{"legacy_final_frame_too_long", LegacyWith([](LegacyLayout& h) { h.finalFrameBlocks = 294913; }),
                Failure::Implausible}),
    [](const auto& param) { return std::string(param.param.label); });

// The contents are valid and just the reported size is negative. The table checks compare against
// that size, so the reader stops with a failure kind of its own.
TEST(AnalyzeTest, UnknownFileSizeIsRefused) {
  ape::MemoryFileIo io(CurrentFile(ThreeFrames()));
  io.ReportSize(-1);
  ApeHeaderReader reader(&io);
  ApeFileInfo info;
  EXPECT_EQ(reader.Analyze(&info), -1);
  EXPECT_EQ(reader.LastFailure(), Failure::UnknownSize);
}

TEST(AnalyzeTest, RepeatedAnalysisReplacesTheTables) {
  // Both readers share this io and nothing rewinds it in between, so the second has to find the
  // start from wherever the first left off.
  ape::MemoryFileIo io(CurrentFile(ThreeFrames()));
  ApeFileInfo info;
  ASSERT_EQ(ApeHeaderReader(&io).Analyze(&info), 0);
  ASSERT_EQ(ApeHeaderReader(&io).Analyze(&info), 0);  // no leak: the address sanitizer checks
  EXPECT_EQ(info.seekTableElements, 3);
}

}  // namespace
