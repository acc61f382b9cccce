// The legacy decompressor: refusals, ranges and seeking, ranged queries,
// damaged frames, and the frame header rules of each version.
#include <gtest/gtest.h>

#include <ostream>

#include <cstring>
#include <string>
#include <vector>

#include "ape/container/ape_file_info.h"
#include "ape/container/error_code.h"
#include "ape/legacy/legacy_decompressor.h"
#include "ape/legacy/legacy_frame_decoder.h"
#include "legacy_file_writer.h"
#include "fake_source.h"
#include "open_file.h"
#include "test_signals.h"

namespace ape {
namespace {
using legacy_test::BuildLegacyFile;
using legacy_test::DecodeAll;
using legacy_test::LegacyFile;
using legacy_test::LegacyFileOptions;
using legacy_test::OpenBytes;
using legacy_test::Opened;

// Tests the legacy decompressor through files built in memory: a test describes a file with
// Options, builds it, sometimes patches its bytes, opens it and compares the output with the PCM
// the builder kept. Slice cuts the expected part out of that PCM. For a decoder opened on a range
// of blocks, seek targets and the current block count from the start of the range, while Slice
// takes positions in the whole file. The signal is seeded with the version, so the same arguments
// give the same file on each run.
LegacyFileOptions Options(int32_t version, int32_t level, int32_t blocks, int32_t channels = 2, int32_t bits = 16) {
  LegacyFileOptions s;
  s.version = version;
  s.level = level;
  s.channels = channels;
  s.bits = bits;
  s.samples = legacy_test::Synthetic(blocks, channels, bits, static_cast<uint32_t>(version));
  return s;
}

// Positions are in blocks and become byte offsets through blockAlign: with 4-byte blocks, block
// 20000 starts at byte 80000. Nothing is clamped, so the stretch must lie within the file's PCM.
std::vector<uint8_t> Slice(const LegacyFile& f, int64_t fromBlock, int64_t blocks) {
  const auto from = static_cast<size_t>(fromBlock * f.blockAlign);
  return std::vector<uint8_t>(f.pcm.begin() + static_cast<long>(from),
                              f.pcm.begin() + static_cast<long>(from + static_cast<size_t>(blocks * f.blockAlign)));
}

// Header fields are stored low byte first: 3921, or 0x0F51, becomes 0x51 and then 0x0F.
void PatchU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(LegacyDecompressorCreation, VersionsAboveTheLegacyRangeGetNoDecoder) {
  LegacyFile f = BuildLegacyFile(Options(3920, 2000, 1000));
  for (uint32_t version : {3921u, 3925u, 3929u}) {
    std::vector<uint8_t> bytes = f.bytes;
    // Only the version field changes, so a refusal can come from nothing else. The same file
    // opened unpatched at the end is the counterpart that must get a decoder.
    PatchU16(bytes, 4, version);
    Opened o = OpenBytes(bytes);
    EXPECT_EQ(o.decoder, nullptr) << version;
    EXPECT_EQ(o.error, ErrorCode::Undefined) << version;
  }
  Opened o = OpenBytes(f.bytes);
  ASSERT_NE(o.decoder, nullptr);
  EXPECT_NE(dynamic_cast<LegacyDecompressor*>(o.decoder.get()), nullptr);
}

TEST(LegacyDecompressorCreation, UndecodableFilesAreRefusedAtInitialisation) {
  struct Case {
    const char* what;
    int32_t version;
    // Offset 4 holds the version, 6 the compression level and 10 the channel count.
    size_t offset;  // header field to patch
    uint32_t value;
  };
  const Case cases[] = {
      {"level 5000", 3800, 6, 5000},
      {"level 999", 3800, 6, 999},
      {"version without residual coding", 3890, 4, 3895},
      {"three channels", 3800, 10, 3},
      {"no channels", 3800, 10, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = BuildLegacyFile(Options(c.version, 2000, 1000)).bytes;
    PatchU16(bytes, c.offset, c.value);
    Opened o = OpenBytes(bytes);
    // A bad header may be caught at either of two stages. If the file still opens, the refusal has
    // to show in the first GetData and in Seek.
    if (o.decoder == nullptr) {  // refused even earlier, when the file opened
      EXPECT_NE(o.error, 0) << c.what;
      continue;
    }
    std::vector<uint8_t> buffer(1 << 16);
    // Starts at 99 so that the check for 0 proves the failing call wrote the count itself.
    int32_t got = 99;
    EXPECT_EQ(o.decoder->GetData(buffer.data(), 10, &got), ErrorCode::Undefined) << c.what;
    EXPECT_EQ(got, 0) << c.what;
    EXPECT_EQ(o.decoder->Seek(0), ErrorCode::Undefined) << c.what;
  }
}

TEST(LegacyDecompressorCreation, RangeCodedFilesWithoutFrameCrcsAreRefused) {
  std::vector<uint8_t> bytes = BuildLegacyFile(Options(3910, 2000, 1000)).bytes;
  const uint32_t flags = bytes[8] | (bytes[9] << 8);
  // Makes sure the builder set the flag; otherwise clearing it would change nothing and the test
  // would prove nothing.
  ASSERT_NE(flags & FormatFlag::Crc, 0u);
  PatchU16(bytes, 8, flags & ~static_cast<uint32_t>(FormatFlag::Crc));
  Opened o = OpenBytes(bytes);
  // Opening still succeeds here; the missing flag is reported only when data is asked for.
  ASSERT_NE(o.decoder, nullptr);
  std::vector<uint8_t> buffer(1 << 16);
  int32_t got = 99;
  EXPECT_EQ(o.decoder->GetData(buffer.data(), 10, &got), ErrorCode::Undefined);
  EXPECT_EQ(got, 0);
}

TEST(LegacyFrameDecoder, InitWithoutSource) {
  LegacyFrameDecoder decoder;
  EXPECT_EQ(decoder.Init(nullptr), ErrorCode::MissingSource);
  EXPECT_FALSE(decoder.Initialized());
  std::vector<uint8_t> out(16);
  // A decoder whose Init failed must answer with -1 and not reach for the source it never got.
  EXPECT_EQ(decoder.DecodeFrame(out.data(), 0, 0), -1);
}

// Ranges and seeks, for frames starting at exact bits (3800), at bytes with
// the windowed (3850) and adaptive (3885) readers.
class LegacyRanges : public ::testing::TestWithParam<int32_t> {};

TEST_P(LegacyRanges, SeekAndRangeDeliverTheRightBlocks) {
  const int32_t version = GetParam();
  LegacyFileOptions opts = Options(version, 3000, 3 * 9216 + 100);
  // The three bytes stored after the audio must not turn up among the decoded blocks.
  opts.terminating = {1, 2, 3};
  const LegacyFile f = BuildLegacyFile(opts);
  // Frame 2 covers blocks 18432 to 27647, so the whole range lies inside it and starts 1568 blocks
  // in. Decoding has to drop those first blocks.
  Opened o = OpenBytes(f.bytes, 20000, 25000);
  ASSERT_NE(o.decoder, nullptr);
  Decompressor& d = *o.decoder;

  // Seek(0) lands on block 20000: frame 2, keeping its last 7648 blocks.
  ASSERT_EQ(d.Seek(0), 0);
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentBlock), 0);
  EXPECT_EQ(d.GetInfo(InfoId::DecodeTotalBlocks), 5000);
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentBitrate), d.GetInfo(InfoId::FrameBitrate, 3));
  int32_t status = 0;
  // 777 does not divide 5000: six full reads give 4662 blocks and the seventh only 338, so a short
  // last read is covered too.
  EXPECT_EQ(DecodeAll(d, f.blockAlign, 777, &status), Slice(f, 20000, 5000));
  EXPECT_EQ(status, 0);
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentBlock), 5000);

  // At the finish block: nothing more, and success.
  std::vector<uint8_t> buffer(4096 * 4);
  // Starts at -1 so that a call which leaves the count alone cannot pass for one that delivered
  // nothing.
  int32_t got = -1;
  EXPECT_EQ(d.GetData(buffer.data(), 10, &got), 0);
  EXPECT_EQ(got, 0);

  // Back into the middle, then past the end (the range's last block).
  ASSERT_EQ(d.Seek(4000), 0);
  EXPECT_EQ(DecodeAll(d, f.blockAlign, 4096, &status), Slice(f, 24000, 1000));
  // A target past the end is pulled back to the last block, 4999, not to the end itself, so
  // exactly one block is left to decode.
  ASSERT_EQ(d.Seek(123456), 0);
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentBlock), 4999);
  EXPECT_EQ(DecodeAll(d, f.blockAlign, 4096, &status), Slice(f, 24999, 1));
  // A negative target is raised to 0, so the whole range comes out again.
  ASSERT_EQ(d.Seek(-50), 0);
  EXPECT_EQ(DecodeAll(d, f.blockAlign, 300, &status), Slice(f, 20000, 5000));
}

TEST_P(LegacyRanges, RangedFileQueriesDescribeTheRangeOnly) {
  const int32_t version = GetParam();
  LegacyFileOptions opts = Options(version, 1000, 50000, 1, 16);
  opts.terminating = {9, 9, 9, 9};
  const LegacyFile f = BuildLegacyFile(opts);
  Opened whole = OpenBytes(f.bytes);
  ASSERT_NE(whole.decoder, nullptr);
  // The whole file reports its four stored bytes, which shows that the 0 expected for the range
  // below comes from the range.
  EXPECT_EQ(whole.decoder->GetInfo(InfoId::WavTerminatingBytes), 4);

  Opened o = OpenBytes(f.bytes, 44100, 48100);
  ASSERT_NE(o.decoder, nullptr);
  Decompressor& d = *o.decoder;
  ASSERT_EQ(d.Seek(0), 0);
  // The time counts from the start of the file, not of the range: block 44100 at 44100 Hz is 1000
  // ms.
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentMs), 1000);
  // 4000 blocks at 44100 Hz last 90.7 ms, cut down to 90.
  EXPECT_EQ(d.GetInfo(InfoId::DecodeLengthMs), 90);
  EXPECT_EQ(d.GetInfo(InfoId::WavHeaderBytes), 44);
  EXPECT_EQ(d.GetInfo(InfoId::WavTerminatingBytes), 0);
  EXPECT_EQ(d.GetInfo(InfoId::TotalBlocks), 50000) << "whole-file counts are forwarded";
  uint8_t header[64] = {};
  // The last argument is the room in the buffer. The header needs 44 bytes, so 43 is refused
  // instead of being filled in part.
  EXPECT_EQ(d.GetInfo(InfoId::WavHeaderData, InfoFromPointer(header), 43), -1);
  EXPECT_EQ(d.GetInfo(InfoId::WavHeaderData, InfoFromPointer(header), 44), 0);
  EXPECT_EQ(d.GetInfo(InfoId::WavHeaderData, 0, 44), -1);  // no buffer
  EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
  uint32_t dataBytes = 0;
  // The data size stands in the last four bytes of the 44-byte header. It has to describe the
  // range, 4000 mono blocks of 2 bytes, and not the 50000 blocks of the file.
  std::memcpy(&dataBytes, header + 40, 4);
  EXPECT_EQ(dataBytes, 4000u * 2);
  EXPECT_EQ(d.GetInfo(InfoId::WavTerminatingData, InfoFromPointer(header), 0), 0);
  EXPECT_GT(d.GetInfo(InfoId::DecodeAverageBitrate), 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, LegacyRanges, ::testing::Values(3800, 3850, 3885));

// A damaged frame fails the call; the next call goes on with the frame after
// it, which is loaded afresh from the seek table.
struct DamageCase {
  int32_t version;
  bool crc;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << "v" << c.version << (c.crc ? " crc" : " sum"); }

class LegacyDamagedFrame : public ::testing::TestWithParam<DamageCase> {};

TEST_P(LegacyDamagedFrame, FailsThenContinuesWithTheNextFrame) {
  const DamageCase c = GetParam();
  const int32_t bpf = legacy_test::BlocksPerFrameFor(c.version, 2000);
  LegacyFileOptions opts = Options(c.version, 2000, 2 * bpf + 500);
  opts.crc = c.crc;
  const LegacyFile f = BuildLegacyFile(opts);
  std::vector<uint8_t> bytes = f.bytes;
  // Half way between the starts of frames 1 and 2, so the changed byte lies inside frame 1 and its
  // neighbours stay intact.
  const uint32_t middle = (f.frameOffsets[1] + f.frameOffsets[2]) / 2;
  bytes[middle] ^= 0x5A;
  Opened o = OpenBytes(bytes);
  ASSERT_NE(o.decoder, nullptr);
  Decompressor& d = *o.decoder;
  std::vector<uint8_t> buffer(static_cast<size_t>(bpf) * 4);
  int32_t got = -1;
  // Asks for exactly one frame, so this call ends before the damaged one and the failure falls to
  // the next call.
  ASSERT_EQ(d.GetData(buffer.data(), bpf, &got), 0);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + got * 4), Slice(f, 0, bpf));

  EXPECT_EQ(d.GetData(buffer.data(), bpf, &got), -1);
  EXPECT_EQ(got, 0);
  // The position stays at bpf although the next call delivers blocks from 2 * bpf on: the failed
  // frame is passed over, not tried again.
  EXPECT_EQ(d.GetInfo(InfoId::DecodeCurrentBlock), bpf) << "a failed call does not move";

  ASSERT_EQ(d.GetData(buffer.data(), bpf, &got), 0);
  ASSERT_EQ(got, 500);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 500 * 4), Slice(f, 2 * bpf, 500));
  auto* legacy = dynamic_cast<LegacyDecompressor*>(&d);
  ASSERT_NE(legacy, nullptr);
  // Frames count from 0, so the damaged middle one is number 1. It is listed once, though reading
  // has gone on past it.
  EXPECT_EQ(legacy->FailedFrames(), std::vector<int32_t>{1});

  // Seeking into the damaged frame fails too; other frames still seek.
  EXPECT_EQ(d.Seek(bpf + 10), -1);
  EXPECT_EQ(d.Seek(10), 0);
}

INSTANTIATE_TEST_SUITE_P(Bands, LegacyDamagedFrame,
                         ::testing::Values(DamageCase{3800, true}, DamageCase{3700, false},
                                           DamageCase{3810, true}, DamageCase{3870, false},
                                           DamageCase{3885, true}, DamageCase{3910, true}));

TEST(LegacyDamagedFrame, CorruptSeekTableFailsTheFrameOnly) {
  const LegacyFile f = BuildLegacyFile(Options(3850, 2000, 2 * 9216 + 500));
  std::vector<uint8_t> bytes = f.bytes;
  // Entry 2 of the seek byte table (after the 32-byte header and the stored
  // WAV header) now points before the first frame and far past the end.
  for (uint32_t bad : {0u, 7u, 0x7FFFFFF0u}) {
    // Entries are four bytes each, so entry 2 lies at 32 + 44 + 8 = 84. Each round overwrites the
    // same entry, so the bad values do not add up.
    const size_t entry = 32 + 44 + 2 * 4;
    std::memcpy(&bytes[entry], &bad, 4);
    Opened o = OpenBytes(bytes);
    ASSERT_NE(o.decoder, nullptr);
    EXPECT_EQ(o.decoder->Seek(2 * 9216 + 3), -1) << bad;
    // Frame 1 starts at entry 1, which is intact, so it must load even though the entry after it
    // is nonsense.
    EXPECT_EQ(o.decoder->Seek(9216 + 3), 0) << bad;
  }
}

// Frame header rules: check words, frame codes, silent frames.
struct HeaderCase {
  const char* name;
  int32_t version;
  int32_t channels;
  bool crc;
  bool alwaysCodeWord;
  // Which stretch of the signal is made silent / identical across channels.
  bool silentFrame;
  bool sameChannels;
};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class LegacyFrameHeaders : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(LegacyFrameHeaders, DecodeBitExactly) {
  const HeaderCase c = GetParam();
  LegacyFileOptions opts = Options(c.version, 2000, 3 * 9216 + 40, c.channels, 16);
  opts.crc = c.crc;
  opts.alwaysCodeWord = c.alwaysCodeWord;
  // Blocks 9216 to 18431 are the second frame when a frame has 9216 blocks, so ordinary signal
  // stands on both sides of the altered stretch.
  for (int32_t i = 9216; i < 2 * 9216; ++i) {
    for (int32_t ch = 0; ch < c.channels; ++ch) {
      auto& s = opts.samples[static_cast<size_t>(i * c.channels + ch)];
      if (c.silentFrame) s = 0;
      // Channel 0 of the block has been handled by now, so if both switches are set this copies a
      // zero and the frame stays silent.
      if (c.sameChannels && ch == 1) s = opts.samples[static_cast<size_t>(i * 2)];
    }
  }
  const LegacyFile f = BuildLegacyFile(opts);
  Opened o = OpenBytes(f.bytes);
  ASSERT_NE(o.decoder, nullptr);
  int32_t status = 0;
  // Reads of 5000 blocks do not line up with frames of 9216, so single calls also run across frame
  // edges.
  EXPECT_EQ(DecodeAll(*o.decoder, f.blockAlign, 5000, &status), f.pcm);
  EXPECT_EQ(status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, LegacyFrameHeaders,
    ::testing::Values(HeaderCase{"crcWithCodeWords", 3830, 2, true, true, false, false},
                      HeaderCase{"silentStereoCode", 3830, 2, true, false, true, false},
                      HeaderCase{"silentMonoCode", 3860, 1, true, false, true, false},
                      HeaderCase{"sameChannelsCode", 3881, 2, true, false, false, true},
                      HeaderCase{"sameChannelsAt3900", 3900, 2, true, false, false, true},
                      HeaderCase{"silentBySumStereo", 3800, 2, false, false, true, false},
                      HeaderCase{"silentBySumMono", 3500, 1, false, false, true, false},
                      HeaderCase{"noCodesUpTo3820", 3820, 2, true, false, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LegacyFrameHeaders, Version3820TakesTheWholeWordAsTheCrc) {
  // Find a signal whose frame CRC has bit 31 set: at 3820 that bit belongs
  // to the CRC (no code word follows); from 3821 it announces a code word.
  for (uint32_t seed = 1;; ++seed) {
    LegacyFileOptions opts;
    opts.version = 3820;
    opts.level = 1000;
    opts.channels = 1;
    opts.samples = legacy_test::Synthetic(300, 1, 16, seed);
    LegacyFile f = BuildLegacyFile(opts);
    // The CRC of the whole PCM stands in for the frame's, which works because 300 blocks fit in
    // one frame.
    if ((legacy_test::Crc32(f.pcm.data(), f.pcm.size()) & 0x80000000u) == 0) continue;
    Opened o = OpenBytes(f.bytes);
    ASSERT_NE(o.decoder, nullptr);
    int32_t status = 0;
    EXPECT_EQ(DecodeAll(*o.decoder, f.blockAlign, 4096, &status), f.pcm);
    EXPECT_EQ(status, 0);
    break;
  }
}

}  // namespace
}  // namespace ape

namespace ape {
namespace {

TEST(LegacyDamagedFrame, BlocksBeforeTheFailureInTheSameCallAreNotLost) {
  LegacyFileOptions opts = Options(3860, 1000, 2 * 9216 + 300);
  const LegacyFile f = BuildLegacyFile(opts);
  std::vector<uint8_t> bytes = f.bytes;
  bytes[(f.frameOffsets[1] + f.frameOffsets[2]) / 2] ^= 0x40;
  Opened o = OpenBytes(bytes);
  ASSERT_NE(o.decoder, nullptr);
  Decompressor& d = *o.decoder;
  // Room for three frames of 4-byte blocks, more than the file holds, so a request runs on until
  // something stops it.
  std::vector<uint8_t> buffer(3 * 9216 * 4);
  int32_t got = -1;
  // Asking for everything: frame 0 comes out, then frame 1 fails.
  ASSERT_EQ(d.GetData(buffer.data(), 3 * 9216, &got), 0);
  ASSERT_EQ(got, 9216);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 9216 * 4), Slice(f, 0, 9216));
  // The failure met during the first call is reported only now, with no blocks, because that call
  // had frame 0 to deliver.
  EXPECT_EQ(d.GetData(buffer.data(), 3 * 9216, &got), -1);
  EXPECT_EQ(got, 0);
  // Reading goes on at frame 2, whose 300 blocks are the end of the file, so a short count here is
  // a success.
  ASSERT_EQ(d.GetData(buffer.data(), 3 * 9216, &got), 0);
  ASSERT_EQ(got, 300);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 300 * 4), Slice(f, 2 * 9216, 300));
}

TEST(LegacyFrameDecoder, ReaderWithoutBufferIsRefused) {
  // A source without a FileIo leaves the reader without a buffer.
  struct NoIo : legacy_test::FakeSource {
    NoIo() : FakeSource({}) {}
    InfoValue GetInfo(InfoId id, InfoValue p1, InfoValue p2) override {
      // Only the Io query is overridden; the other queries still get the values set below.
      return id == InfoId::Io ? 0 : FakeSource::GetInfo(id, p1, p2);
    }
  } source;
  // These fields describe a file that could be decoded, so the refusal comes from the reader and
  // not from the format.
  source.Set(InfoId::Version, 3800);
  source.Set(InfoId::CompressionLevel, 2000);
  source.Set(InfoId::Channels, 2);
  source.Set(InfoId::BitsPerSample, 16);
  source.Set(InfoId::SampleRate, 44100);
  source.Set(InfoId::BlocksPerFrame, 9216);
  source.Set(InfoId::FormatFlags, 2);
  LegacyFrameDecoder decoder;
  // The code differs from the MissingSource of a null source: here there is a source, but nothing
  // to read from.
  EXPECT_EQ(decoder.Init(&source), ErrorCode::BadParameter);
  EXPECT_FALSE(decoder.Initialized());
  // The same decoder is initialised again, now at a version that uses the range-coded reader, so
  // both readers are checked and a failed Init can be followed by another.
  source.Set(InfoId::Version, 3910);
  EXPECT_EQ(decoder.Init(&source), ErrorCode::BadParameter);
}

}  // namespace
}  // namespace ape
