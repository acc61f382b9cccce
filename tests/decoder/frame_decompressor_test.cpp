/*
 * Runs FrameDecompressor over APE files built in memory and checks the bytes delivered, the result
 * codes and the list of failed frames. In most tests SilentFile describes the frames, Decoder
 * builds and opens the file, and Read pulls blocks through GetData while watching for a write past
 * the end. Silence makes the expected bytes known in advance, so block counts and positions carry
 * most of the checks. Damage comes from wrong checksums, altered seek entries, cut data or failing
 * reads. An unusable level or frame geometry may get past construction, in which case the first
 * Seek or GetData has to refuse it.
 */
#include "ape/decoder/frame_decompressor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "ape/common/crc32.h"
#include "ape/common/frame_code.h"
#include "ape/container/error_code.h"
#include "ape/decoder/reconstruct.h"
#include "ape/encoder/range_encoder.h"
#include "decoder_fixture.h"

namespace ape {
namespace {

using test::FileLayout;
using test::SilentFrame;

// A file of silent frames: `count` frames of blocksPerFrame, the last one of
// finalBlocks; frames listed in `broken` carry a wrong CRC.
FileLayout SilentFile(int32_t version, int32_t channels, int32_t bits, int32_t count,
                    int32_t finalBlocks, std::vector<int32_t> broken = {},
                    int32_t blocksPerFrame = 1000) {
  FileLayout layout;
  layout.version = version;
  layout.channels = channels;
  layout.bits = bits;
  // Versions below 3980 ignore the blocksPerFrame argument, so callers must read the count back
  // from the layout.
  layout.blocksPerFrame =
      version >= 3980 ? blocksPerFrame : test::LegacyBlocksPerFrame(version, layout.level);
  layout.finalFrameBlocks = finalBlocks;
  for (int32_t i = 0; i < count; ++i) {
    const bool bad = std::find(broken.begin(), broken.end(), i) != broken.end();
    // With count 3 and finalBlocks 500 the frames hold 1000, 1000 and 500 blocks, the total of
    // 2500 that many tests below rely on.
    layout.frames.push_back(SilentFrame(layout, i + 1 == count ? finalBlocks : layout.blocksPerFrame, bad));
  }
  return layout;
}

// Owns an opened file together with its decoder. io is declared before d, so it is destroyed after
// the decoder that reads from it.
struct Decoder {
  explicit Decoder(const FileLayout& layout, int32_t start = -1, int32_t finish = -1)
      : Decoder(test::BuildApeFile(layout), start, finish) {}
  Decoder(std::vector<uint8_t> bytes, int32_t start = -1, int32_t finish = -1) {
    test::OpenedFile file = test::OpenFile(std::move(bytes));
    // Moving the unique_ptr leaves the MemoryFileIo at its address, so the pointer given to the
    // ApeInfo stays valid.
    io = std::move(file.io);
    d = std::make_unique<FrameDecompressor>(&error, file.info, start, finish);
    // Also runs after a refused construction, as for version 3929, so GetInfo must answer even
    // then.
    blockAlign = static_cast<int32_t>(d->GetInfo(InfoId::BlockAlign));
  }
  // Decodes up to `blocks` blocks; the result code goes to `result`.
  std::vector<uint8_t> Read(int32_t blocks, int32_t* result = nullptr) {
    // The 16 spare bytes leave room for the guard check below even when all requested blocks
    // arrive; 0xEE differs from the silence values 0x00, 0x80 and 0x7F.
    std::vector<uint8_t> out(static_cast<size_t>(blocks) * blockAlign + 16, 0xEE);
    int32_t got = -1;
    const int32_t r = d->GetData(out.data(), blocks, &got);
    if (result != nullptr) *result = r;
    EXPECT_GE(got, 0);
    EXPECT_EQ(out[static_cast<size_t>(got) * blockAlign], 0xEE) << "wrote past the blocks delivered";
    out.resize(static_cast<size_t>(got) * blockAlign);
    return out;
  }
  int32_t Info(InfoId id) { return static_cast<int32_t>(d->GetInfo(id)); }

  std::unique_ptr<MemoryFileIo> io;
  std::unique_ptr<FrameDecompressor> d;
  // Starts at a value other than 0, so a constructor that leaves it untouched fails the checks for
  // success.
  int32_t error = -99;
  int32_t blockAlign = 0;
};

// Checks the half-open range from `from` up to `to`, which must lie inside the vector. An empty
// range gives true, so the size needs a check of its own.
bool AllBytes(const std::vector<uint8_t>& bytes, size_t from, size_t to, uint8_t value) {
  for (size_t i = from; i < to; ++i) {
    if (bytes[i] != value) return false;
  }
  return true;
}

TEST(FrameDecompressor, RefusesVersionsBelow3930) {
  for (int32_t version : {3929, 3930, 3950, 3990}) {
    Decoder dec(SilentFile(version, 2, 16, 1, 10));
    EXPECT_EQ(dec.error, version < 3930 ? ErrorCode::Undefined : 0) << version;
  }
}

// Frames follow one another where the previous segment ended, also with
// the two-byte step back of versions up to 3950.
TEST(FrameDecompressor, DecodesSilentFramesOfEveryBand) {
  struct Case {
    int32_t version, channels, bits, frames, finalBlocks;
  } cases[] = {
      {3990, 2, 16, 3, 500}, {3990, 1, 24, 4, 1}, {3990, 2, 8, 2, 1000},
      {3951, 2, 16, 3, 7},   {3950, 2, 16, 2, 10}, {3930, 1, 16, 3, 333},
  };
  for (const Case& c : cases) {
    const FileLayout layout = SilentFile(c.version, c.channels, c.bits, c.frames, c.finalBlocks);
    Decoder dec(layout);
    ASSERT_EQ(dec.error, 0);
    // For the first case 2 * 1000 + 500 = 2500 blocks, or 10000 bytes at 4 bytes a block.
    const int32_t total = (c.frames - 1) * layout.blocksPerFrame + c.finalBlocks;
    int32_t result = -5;
    // Asking for 100 blocks too many is no error: the call delivers what exists and returns 0, and
    // so does the empty read after the end.
    const std::vector<uint8_t> pcm = dec.Read(total + 100, &result);
    EXPECT_EQ(result, 0) << c.version;
    ASSERT_EQ(pcm.size(), static_cast<size_t>(total) * dec.blockAlign);
    // 8-bit samples are unsigned, so a decoded zero is stored as 0x80.
    EXPECT_TRUE(AllBytes(pcm, 0, pcm.size(), c.bits == 8 ? 0x80 : 0x00));
    EXPECT_TRUE(dec.Read(10, &result).empty());
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dec.d->FailedFrameCount(), 0);
  }
}

// A failed frame is delivered as silence of its full length (0x7F bytes in
// 8-bit files, unlike decoded 8-bit silence, 0x80), and the next frame
// decodes again.
TEST(FrameDecompressor, FailedFrameBecomesSilenceAndDecodingGoesOn) {
  for (int32_t bits : {8, 16}) {
    Decoder dec(SilentFile(3990, 2, bits, 3, 600, {1}));
    int32_t result = 0;
    const std::vector<uint8_t> pcm = dec.Read(3000, &result);
    // One call spans good and failed frames: it returns the failure yet still delivers all 1000 +
    // 1000 + 600 blocks.
    EXPECT_EQ(result, ErrorCode::InvalidChecksum);
    const size_t frame = 1000 * static_cast<size_t>(dec.blockAlign);
    ASSERT_EQ(pcm.size(), 2600 * static_cast<size_t>(dec.blockAlign));
    const uint8_t decoded = bits == 8 ? 0x80 : 0x00;
    const uint8_t silence = bits == 8 ? 0x7F : 0x00;
    EXPECT_TRUE(AllBytes(pcm, 0, frame, decoded));
    EXPECT_TRUE(AllBytes(pcm, frame, 2 * frame, silence));
    EXPECT_TRUE(AllBytes(pcm, 2 * frame, pcm.size(), decoded));
    EXPECT_EQ(dec.d->FailedFrames(), std::vector<int32_t>{1});
    EXPECT_EQ(dec.d->FailedFrameCount(), 1);
  }
}

// Frames decoded one at a time, in any order, straight into the caller's
// buffer, are the whole pass's bytes of that frame (a failed one as its
// silence, with its result), and nothing is written past the frame.
TEST(FrameDecompressor, DecodeFrameGivesEachFrameAsTheWholePassDoes) {
  for (int32_t bits : {8, 16}) {
    const FileLayout layout = SilentFile(3990, 2, bits, 3, 600, {1});
    Decoder whole(layout);
    const std::vector<uint8_t> all = whole.Read(3000);
    Decoder dec(layout);
    ASSERT_EQ(dec.error, 0);
    // Frame 2 is decoded before any earlier frame and again right after the failing frame 1, so
    // neither the order nor a previous failure may change its bytes.
    for (int32_t frame : {2, 0, 1, 2}) {
      const int32_t blocks = frame == 2 ? 600 : 1000;
      std::vector<uint8_t> out(static_cast<size_t>(blocks) * dec.blockAlign + 8, 0xEE);
      int32_t got = -1;
      const int32_t result = dec.d->DecodeFrame(frame, out.data(), &got);
      EXPECT_EQ(result, frame == 1 ? ErrorCode::InvalidChecksum : 0) << frame;
      ASSERT_EQ(got, blocks);
      // Frame 2 starts at 2 * 1000 * 4 = 8000 bytes in the 16-bit file, since the frames before
      // the last are full.
      const size_t from = static_cast<size_t>(frame) * 1000 * dec.blockAlign;
      const size_t bytes = static_cast<size_t>(blocks) * dec.blockAlign;
      EXPECT_TRUE(std::equal(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes),
                             all.begin() + static_cast<std::ptrdiff_t>(from)))
          << "frame " << frame << ", " << bits << " bits";
      EXPECT_TRUE(AllBytes(out, bytes, out.size(), 0xEE)) << "wrote past frame " << frame;
    }
  }
}

// The ring takes the whole file at once here, so the first call decodes
// (and reports) the broken last frame although it delivers only frame 0.
TEST(FrameDecompressor, FailureIsReportedByTheCallThatDecodesTheFrame) {
  Decoder dec(SilentFile(3990, 2, 16, 3, 1000, {2}));
  int32_t result = -5;
  EXPECT_EQ(dec.Read(1000, &result).size(), 4000u);
  EXPECT_EQ(result, ErrorCode::InvalidChecksum);
  // The remaining 2000 blocks, 8000 bytes, include the failed frame, but its error was already
  // returned and is not repeated. The list of failed frames still holds it.
  EXPECT_EQ(dec.Read(5000, &result).size(), 8000u);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(dec.d->FailedFrames(), std::vector<int32_t>{2});
}

TEST(FrameDecompressor, SeekDecodesFromTheFrameStartAndLandsOnTheTarget) {
  struct Case {
    int32_t offset;
    int32_t current;  // DecodeCurrentBlock after the seek
    int32_t left;     // blocks still delivered
  } cases[] = {{0, 0, 2500}, {1500, 1500, 1000}, {2000, 2000, 500}, {2499, 2499, 1},
               {2500, 2499, 1}, {1000000, 2499, 1}, {-7, 0, 2500}};
  // Targets are clamped to 0..2499, the last block being the highest: 2500 and 1000000 both land
  // on 2499 with one block left, and -7 lands on 0.
  for (const Case& c : cases) {
    // Frame 0 is broken, yet seeking into it returns 0 and its blocks still count, giving 2500
    // from block 0.
    Decoder dec(SilentFile(3990, 2, 16, 3, 500, {0}));
    EXPECT_EQ(dec.d->Seek(c.offset), 0) << c.offset;
    EXPECT_EQ(dec.Info(InfoId::DecodeCurrentBlock), c.current);
    EXPECT_EQ(dec.Read(10000).size(), static_cast<size_t>(c.left) * 4) << c.offset;
  }
}

TEST(FrameDecompressor, BlockRangesAreClampedAndRelative) {
  struct Case {
    int32_t start, finish;
    int32_t expectStart, expectFinish;
    bool ranged;
  } cases[] = {{-5, 100000, 0, 2500, false}, {-1, -1, 0, 2500, false}, {0, 2500, 0, 2500, false},
               {1200, 2300, 1200, 2300, true}, {3000, -1, 2500, 2500, true}};
  // A negative start becomes 0, a finish of -1 means the end of the file, and values past the end
  // become 2500. Limits that cover the whole file do not count as a range, whereas {3000, -1}
  // collapses to the empty range 2500..2500 and does.
  for (const Case& c : cases) {
    Decoder dec(SilentFile(3990, 2, 16, 3, 500), c.start, c.finish);
    EXPECT_EQ(dec.d->StartBlock(), c.expectStart);
    EXPECT_EQ(dec.d->FinishBlock(), c.expectFinish);
    EXPECT_EQ(dec.d->Ranged(), c.ranged);
    EXPECT_EQ(dec.Info(InfoId::DecodeTotalBlocks), c.expectFinish - c.expectStart);
    EXPECT_EQ(dec.Info(InfoId::TotalBlocks), 2500);  // always the whole file
    int32_t result = -5;
    EXPECT_EQ(dec.Read(100000, &result).size(),
              static_cast<size_t>(c.expectFinish - c.expectStart) * 4);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dec.Read(5).empty());
  }
}

TEST(FrameDecompressor, RangedWavQueriesDescribeJustTheRange) {
  Decoder dec(SilentFile(3990, 2, 16, 3, 500), 1200, 2300);
  EXPECT_EQ(dec.Info(InfoId::WavHeaderBytes), 44);
  EXPECT_EQ(dec.Info(InfoId::WavTerminatingBytes), 0);
  uint8_t header[64] = {};
  // The size passed in must hold the full 44-byte header, so 43 is refused with -1.
  EXPECT_EQ(dec.d->GetInfo(InfoId::WavHeaderData, InfoFromPointer(header), 43), -1);
  EXPECT_EQ(dec.d->GetInfo(InfoId::WavHeaderData, InfoFromPointer(header), 44), 0);
  EXPECT_EQ(std::memcmp(header, "RIFF", 4), 0);
  uint32_t dataBytes;
  // The data length is the last field of the header, bytes 40 to 43; 2300 - 1200 = 1100 blocks of
  // 4 bytes make 4400. Copying it straight into a uint32_t relies on a little-endian host.
  std::memcpy(&dataBytes, header + 40, 4);
  EXPECT_EQ(dataBytes, 1100u * 4);
  // A range has no terminating bytes, so a size of 0 is enough and counts as success.
  EXPECT_EQ(dec.d->GetInfo(InfoId::WavTerminatingData, InfoFromPointer(header), 0), 0);
}

TEST(FrameDecompressor, MillisecondQueriesUseTheAbsoluteCurrentBlock) {
  // Two frames of 30000 blocks make 60000, so a start at 44100 leaves a range of 15900.
  FileLayout layout = SilentFile(3990, 2, 16, 2, 30000, {}, 30000);
  Decoder dec(layout, 44100, -1);
  EXPECT_EQ(dec.d->Seek(0), 0);
  EXPECT_EQ(dec.Info(InfoId::DecodeCurrentBlock), 0);
  // The position in blocks counts from the range start, but the time counts from the file start:
  // block 44100 at 44100 Hz is 1000 ms.
  EXPECT_EQ(dec.Info(InfoId::DecodeCurrentMs), 1000);
  // 15900 * 1000 / 44100 is about 360.5, cut to 360 by the integer division.
  EXPECT_EQ(dec.Info(InfoId::DecodeLengthMs), 15900 * 1000 / 44100);
  EXPECT_EQ(dec.Read(20000).size(), 15900u * 4);
  EXPECT_GE(dec.Info(InfoId::DecodeAverageBitrate), 0);
}

TEST(FrameDecompressor, UnsupportedLevelMakesEveryCallFail) {
  struct Case {
    int32_t version, level;
  } cases[] = {{3990, 6000}, {3990, 0}, {3930, 5000}};
  for (const Case& c : cases) {
    FileLayout layout = SilentFile(c.version, 2, 16, 1, 100);
    // Changed after SilentFile has sized the frames, so their block count still comes from the
    // default level.
    layout.level = c.level;
    Decoder dec(layout);
    // Construction accepts the level; the refusal comes with the first call that needs to decode.
    ASSERT_EQ(dec.error, 0);
    EXPECT_NE(dec.d->Seek(0), 0);
    int32_t got = -1;
    uint8_t buffer[64];
    EXPECT_NE(dec.d->GetData(buffer, 10, &got), 0) << c.level;
    // The count is reset from -1 to 0 on failure, so a caller that looks only at it sees no
    // blocks.
    EXPECT_EQ(got, 0);
    EXPECT_NE(dec.d->GetData(buffer, 10, &got), 0) << "a later call must fail too";
  }
}

// Whether the header reader or the decoder refuses such a file, nothing is
// allocated for it and nothing is decoded.
TEST(FrameDecompressor, ImpossibleFrameGeometryIsRefusedNotAllocated) {
  struct Case {
    int32_t blocksPerFrame, finalBlocks;
  } cases[] = {{1 << 30, 100}, {1 << 25, 100}, {1000, 1001}, {0, 0}};
  // Two very large frame sizes, a final frame one block longer than a full one, and a frame size
  // of zero.
  for (const Case& c : cases) {
    FileLayout layout;
    layout.blocksPerFrame = c.blocksPerFrame;
    layout.finalFrameBlocks = c.finalBlocks;
    // One block of data is enough, as no case gets as far as decoding it.
    layout.frames.push_back(SilentFrame(layout, 1));
    MemoryFileIo io(test::BuildApeFile(layout));
    int32_t error = -99;
    auto* info = new ApeInfo(&error, &io);
    if (error != 0) {
      // No decoder has taken the ApeInfo over yet, so it is freed here; past this branch it
      // belongs to the decompressor.
      delete info;
      continue;
    }
    FrameDecompressor dec(&error, info);
    ASSERT_EQ(error, 0);
    EXPECT_NE(dec.Seek(0), 0) << c.blocksPerFrame;
    int32_t got = -1;
    uint8_t buffer[40];
    EXPECT_NE(dec.GetData(buffer, 10, &got), 0);
    EXPECT_EQ(got, 0);
  }
}

TEST(FrameDecompressor, SeekTableEntriesOutsideTheFramesAreRefused) {
  struct Case {
    int64_t entry;  // relative to the first frame
  } cases[] = {{-1}, {-4}, {1 << 20}};
  for (const Case& c : cases) {
    FileLayout layout = SilentFile(3990, 2, 16, 3, 500);
    layout.seekOverrides = {{1, c.entry}};
    Decoder dec(layout);
    // Block 1000 is the first of frame 1, whose entry was replaced, so this seek depends on the
    // bad value.
    EXPECT_NE(dec.d->Seek(1000), 0) << c.entry;
    // Frames read in order do not need the table.
    EXPECT_EQ(dec.d->Seek(0), 0);
    int32_t result = -5;
    // The failed seek leaves the decoder usable: from block 0 all 2500 blocks arrive, including
    // the frame with the bad entry.
    EXPECT_EQ(dec.Read(3000, &result).size(), 2500u * 4);
    EXPECT_EQ(result, 0);
  }
}

TEST(FrameDecompressor, ResynchronisingOnABadSeekEntryFailsThatFrameOnly) {
  FileLayout layout = SilentFile(3990, 2, 16, 4, 500, {0});
  // Frame 0 fails its checksum, so the start of frame 1 has to come from the seek table, where its
  // entry points 8 bytes before the first frame. Frame 1 therefore fails too, while the intact
  // entry of frame 2 lets decoding recover there.
  layout.seekOverrides = {{1, -8}};
  Decoder dec(layout);
  int32_t result = 0;
  EXPECT_EQ(dec.Read(4000, &result).size(), 3500u * 4);
  EXPECT_EQ(result, ErrorCode::InvalidChecksum);
  EXPECT_EQ(dec.d->FailedFrames(), (std::vector<int32_t>{0, 1}));
}

TEST(FrameDecompressor, TruncatedFileFailsItsFramesWithoutCrashing) {
  std::vector<uint8_t> bytes = test::BuildApeFile(SilentFile(3990, 2, 16, 3, 500));
  bytes.resize(bytes.size() - 40);  // the slack and most of the last two frames
  Decoder dec(std::move(bytes));
  int32_t result = 0;
  // The header still promises 2500 blocks, so the full 10000 bytes are delivered although frame
  // data is gone.
  EXPECT_EQ(dec.Read(3000, &result).size(), 2500u * 4);
  EXPECT_EQ(result, ErrorCode::InvalidChecksum);
  EXPECT_GE(dec.d->FailedFrameCount(), 1);
}

TEST(FrameDecompressor, ReadErrorsSurfaceFromSeek) {
  FileLayout layout = SilentFile(3990, 2, 16, 3, 500);
  std::vector<uint8_t> bytes = test::BuildApeFile(layout);
  const size_t size = bytes.size();
  Decoder dec(std::move(bytes));
  // Set after construction, so the file opens normally and Seek is the call that meets the failing
  // read.
  dec.io->FailReadsOver(static_cast<int64_t>(size) - 20);
  // Block 2400 lies in the last frame, near the end of the data. The read error comes back as
  // itself and is not turned into a checksum failure.
  EXPECT_EQ(dec.d->Seek(2400), ErrorCode::ReadFailed);
}

}  // namespace
}  // namespace ape

namespace ape {
namespace {

// A frame of `blocks` zero residuals coded with the range encoder, `perBlock`
// residuals a block, followed by a silent frame. Reading the wrong number of
// residuals misplaces the second frame's header, which then fails.
TEST(FrameDecompressor, FrameCodesDecideWhichResidualsAreRead) {
  // One silent flag alone does not drop a channel: a stereo frame still carries two residuals a
  // block. SameChannels cuts that to one, and mono has one whatever the flag.
  struct Case {
    int32_t version, channels, codes, perBlock;
  } cases[] = {
      {3990, 2, FrameCode::FirstSilent, 2},  {3990, 2, FrameCode::SecondSilent, 2},
      {3950, 2, FrameCode::SameChannels, 1}, {3990, 2, 0, 2},
      {3930, 2, 0, 2},                       {3930, 2, FrameCode::FirstSilent, 2},
      {3990, 1, 0, 1},                       {3990, 1, FrameCode::SecondSilent, 1},
  };
  for (const Case& c : cases) {
    FileLayout layout;
    layout.version = c.version;
    layout.channels = c.channels;
    layout.blocksPerFrame =
        c.version >= 3980 ? 1000 : test::LegacyBlocksPerFrame(c.version, layout.level);
    layout.finalFrameBlocks = 100;
    const int32_t blocks = layout.blocksPerFrame;

    // Zero residuals decode to zero samples, so the checksum is taken over zeros of the frame's
    // 16-bit PCM size.
    std::vector<uint8_t> pcm(static_cast<size_t>(blocks) * c.channels * 2, 0);
    const uint32_t crc = FrameCheckValue(Crc32Update(0xFFFFFFFFu, pcm.data(), pcm.size()));
    test::BitWriter header;
    // The top bit of the first word announces that a word of frame codes follows, so it is set
    // only when there are codes to write.
    header.Word(crc | (c.codes != 0 ? 0x80000000u : 0));
    if (c.codes != 0) header.Word(static_cast<uint32_t>(c.codes));
    // The encoder adds its output to this vector, so the header words and the coded residuals form
    // one frame.
    std::vector<uint8_t> frame = header.Logical();
    RangeEncoder encoder(c.version, &frame);
    encoder.Begin();
    // Each channel adapts through its own state, with residuals interleaved block by block; with
    // one residual a block only states[0] is used.
    ResidualState states[2];
    for (int32_t b = 0; b < blocks; ++b) {
      for (int32_t i = 0; i < c.perBlock; ++i) encoder.EncodeResidual(&states[i], 0);
    }
    // Finishes the coded segment, so it has to run before the bytes are copied into the layout.
    encoder.End();
    layout.frames.push_back({frame});
    layout.frames.push_back(SilentFrame(layout, 100));

    Decoder dec(layout);
    int32_t result = -5;
    const std::vector<uint8_t> out = dec.Read(blocks + 100, &result);
    EXPECT_EQ(result, 0) << c.version << " codes " << c.codes << " channels " << c.channels;
    EXPECT_EQ(out.size(), static_cast<size_t>(blocks + 100) * c.channels * 2);
    EXPECT_TRUE(AllBytes(out, 0, out.size(), 0));
  }
}

}  // namespace
}  // namespace ape

namespace ape {
namespace {

TEST(FrameDecompressor, FileWithoutFramesDeliversNothing) {
  FileLayout layout;
  layout.totalFrames = 0;
  layout.finalFrameBlocks = 0;
  Decoder dec(layout);
  ASSERT_EQ(dec.error, 0);
  // With no blocks there is no last block to clamp to, yet seeking to 0 has to succeed.
  EXPECT_EQ(dec.d->Seek(0), 0);
  int32_t result = -5;
  EXPECT_TRUE(dec.Read(100, &result).empty());
  EXPECT_EQ(result, 0);
}

TEST(FrameDecompressor, NullBufferIsRefusedWithoutLosingBlocks) {
  Decoder dec(SilentFile(3990, 2, 16, 1, 50));
  int32_t got = -1;
  // The refused call consumes nothing: the read that follows still gets all 50 blocks, 200 bytes.
  EXPECT_NE(dec.d->GetData(nullptr, 10, &got), 0);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(dec.Read(100).size(), 50u * 4);
}

}  // namespace
}  // namespace ape
