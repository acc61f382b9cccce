// Frames decoded from their own bytes, as a demuxer in push mode cuts
// them: the header's length from the first bytes, each frame's span, and
// the frames in any order giving what the whole-file decoder gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/api/api_test_support.h"

namespace ape::test {
namespace {

// Decodes APE frames one at a time from separate byte ranges and checks them against the PCM the
// files were made from. The parameterised test finds the header length, builds a frame decoder
// from those bytes alone, then asks for each frame's span and decodes it from a copy. The other
// tests cover frames that are damaged or cut short, and bytes that are no header or only part of
// one. Make turns a FrameCase into the file under test.
struct FrameCase {
  const char* name;
  bool legacy;
  // Make passes version and level on for legacy cases only, and bits and channels for current
  // cases only. The other pair merely describes the case.
  int32_t version, level, bits, channels;
};

// The files end in a short frame. Version 3910 gives 3 * 73728 + 77 = 221261 blocks; version 3800
// at level 2000 divides by 8 and gives 3 * 9216 + 77 = 27725. A current file has five frames of
// 4096 blocks and one of 33.
MadeFile Make(const FrameCase& c) {
  return c.legacy ? MakeLegacyFile(c.version, c.level, 3 * 73728 / (c.version >= 3900 || c.level == 4000 ? 1 : 8) + 77)
                  : MakeCurrentFile(c.bits, c.channels, 5 * 4096 + 33, 4096);
}

class FrameDecoding : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameDecoding, EachFrameFromItsOwnBytesInAnyOrder) {
  const MadeFile made = Make(GetParam());
  // The header's length is found from as few bytes as it takes.
  uint64_t headerBytes = 0;
  size_t given = 0;
  int status = APE_ERROR_TRUNCATED;
  while (status == APE_ERROR_TRUNCATED) {
    // Tries 1 byte first, then jumps to the length the last call reported. If that is no larger
    // than what was given, the + 1 still moves on, so the loop ends at an answer or at the
    // assertion below.
    given = std::max<size_t>(given + 1, static_cast<size_t>(headerBytes));
    ASSERT_LE(given, made.bytes.size());
    status = ape_header_size(made.bytes.data(), given, &headerBytes);
  }
  ASSERT_EQ(APE_OK, status);
  EXPECT_EQ(headerBytes, made.frameOffsets[0]) << "the header runs up to the first frame";

  int error = 1;
  // Gets the header bytes and the length of the whole file, but none of the frames' bytes.
  ape_frame_decoder* decoder =
      ape_frame_decoder_new(made.bytes.data(), static_cast<size_t>(headerBytes), made.bytes.size(), 0, &error);
  ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
  ape_stream_info info;
  ASSERT_EQ(APE_OK, ape_frame_decoder_get_info(decoder, &info));
  ASSERT_EQ(info.total_frames, static_cast<uint32_t>(made.frames));

  // Full size from the start, because the frames arrive last to first and each is copied to its
  // own place.
  std::vector<uint8_t> pcm(made.pcm.size());
  // Going backwards means no frame can lean on the one before it having been decoded. The index is
  // signed so that the loop can end at -1.
  for (int32_t frame = made.frames - 1; frame >= 0; --frame) {
    uint64_t offset = 0, size = 0;
    ASSERT_EQ(APE_OK, ape_frame_decoder_frame_span(decoder, static_cast<uint32_t>(frame), &offset, &size));
    // A size of 0 stands for a span that runs to the end of the file.
    if (size == 0) size = made.bytes.size() - offset;
    ASSERT_LE(offset + size, made.bytes.size());
    // A span may begin before the frame's first byte and end after its last, so the bounds are
    // checked as inequalities. The offsets have one entry more than there are frames, which the
    // last frame needs here.
    EXPECT_LE(offset, made.frameOffsets[frame]);
    EXPECT_GE(offset + size, made.frameOffsets[frame + 1]) << "frame " << frame;
    // The bytes are copied so that nothing outside the span can be read.
    const std::vector<uint8_t> span(made.bytes.begin() + static_cast<long>(offset),
                                    made.bytes.begin() + static_cast<long>(offset + size));
    // Asked for each frame, as the last one is shorter than blocksPerFrame.
    const uint32_t blocks = ape_frame_decoder_frame_blocks(decoder, static_cast<uint32_t>(frame));
    std::vector<uint8_t> out(blocks * made.blockAlign);
    ASSERT_EQ(static_cast<int64_t>(blocks),
              ape_frame_decoder_decode(decoder, static_cast<uint32_t>(frame), span.data(), span.size(), out.data(), nullptr))
        << "frame " << frame;
    // Every frame before the last is full, so the place is a plain product: frame 5 of the 16-bit
    // stereo case starts at byte 5 * 4096 * 4 = 81920. The cast comes first so that the product is
    // computed as long.
    std::copy(out.begin(), out.end(), pcm.begin() + static_cast<long>(frame) * made.blocksPerFrame * made.blockAlign);
  }
  EXPECT_TRUE(pcm == made.pcm);
  // One past the last frame: the block count answers 0, while the span call below returns an
  // error.
  EXPECT_EQ(0u, ape_frame_decoder_frame_blocks(decoder, static_cast<uint32_t>(made.frames)));
  uint64_t offset = 0, size = 0;
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_frame_decoder_frame_span(decoder, static_cast<uint32_t>(made.frames), &offset, &size));
  ape_frame_decoder_free(decoder);
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, FrameDecoding,
                         ::testing::Values(FrameCase{"s16", false, 3990, 2000, 16, 2}, FrameCase{"u8_mono", false, 3990, 2000, 8, 1},
                                           FrameCase{"s24", false, 3990, 2000, 24, 2},
                                           FrameCase{"legacy3800", true, 3800, 2000, 16, 2},
                                           FrameCase{"legacy3600", true, 3600, 1000, 16, 2},
                                           FrameCase{"legacy3910", true, 3910, 3000, 16, 2}),
                         [](const ::testing::TestParamInfo<FrameCase>& p) { return std::string(p.param.name); });

// A frame that fails is silence of its length with its place said; one
// whose bytes are cut short fails the same way.
TEST(FrameDecoding, FailedFrameIsSilenceAndSaysWhy) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "current");
    MadeFile made = legacy ? MakeLegacyFile(3800, 2000, 3 * 9216 + 10) : MakeCurrentFile(16, 2, 3 * 4096 + 10, 4096);
    DamageFrame(&made, 1);
    // Here the file length is given as 0, unlike in the test above.
    ape_frame_decoder* decoder = ape_frame_decoder_new(made.bytes.data(), made.frameOffsets[0], 0, 0, nullptr);
    ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
    for (bool cut : {false, true}) {
      // Two kinds of failure: frame 1 is damaged and given whole, frame 0 is intact and given only
      // half its bytes.
      const uint32_t frame = cut ? 0 : 1;
      uint64_t offset = 0, size = 0;
      ASSERT_EQ(APE_OK, ape_frame_decoder_frame_span(decoder, frame, &offset, &size));
      if (cut) size /= 2;
      // Filled with 0x55 so that the zeros found afterwards must have been written by the failing
      // decode.
      std::vector<uint8_t> out(made.blocksPerFrame * made.blockAlign, 0x55);
      ape_frame_failure failure{};
      EXPECT_EQ(APE_ERROR_FRAME,
                ape_frame_decoder_decode(decoder, frame, made.bytes.data() + offset, size, out.data(), &failure));
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0; }));
      EXPECT_EQ(frame, failure.frame);
      // Counted from the start of the file: for frame 1 that is block 4096 in the current file and
      // 9216 in the legacy one.
      EXPECT_EQ(uint64_t{frame} * made.blocksPerFrame, failure.first_block);
      EXPECT_EQ(static_cast<uint32_t>(made.blocksPerFrame), failure.blocks);
      EXPECT_EQ(APE_ERROR_FRAME, failure.reason);
    }
    // The frames after a failed one decode.
    for (uint32_t frame : {2u, 3u}) {
      uint64_t offset = 0, size = 0;
      ASSERT_EQ(APE_OK, ape_frame_decoder_frame_span(decoder, frame, &offset, &size));
      if (size == 0) size = made.bytes.size() - offset;
      std::vector<uint8_t> out(made.blocksPerFrame * made.blockAlign);
      // Both files have 10 blocks beyond three full frames, so frame 3 returns 10 and frame 2 a
      // full frame.
      EXPECT_EQ(frame == 3 ? 10 : made.blocksPerFrame,
                ape_frame_decoder_decode(decoder, frame, made.bytes.data() + offset, size, out.data(), nullptr));
    }
    ape_frame_decoder_free(decoder);
  }
}

// What cannot begin an APE file is told from as few bytes as possible;
// a header given short is refused with the length it takes.
TEST(FrameDecoding, HeaderBytesAreJudged) {
  uint64_t bytes = 0;
  // 2 MiB, so the answer has to be a verdict and not a request for more bytes.
  const std::vector<uint8_t> junk(2 << 20, 'x');
  EXPECT_EQ(APE_ERROR_NOT_APE, ape_header_size(junk.data(), junk.size(), &bytes));
  // These four bytes do begin an APE file, so the answer is that more are needed, not that the
  // file is of another kind.
  EXPECT_EQ(APE_ERROR_TRUNCATED, ape_header_size("MAC ", 4, &bytes));
  const MadeFile made = MakeCurrentFile(16, 2, 4096, 4096, false);
  int error = 0;
  // One byte less than the header takes.
  EXPECT_EQ(nullptr, ape_frame_decoder_new(made.bytes.data(), made.frameOffsets[0] - 1, 0, 0, &error));
  EXPECT_EQ(APE_ERROR_TRUNCATED, error);
  EXPECT_NE(std::string::npos, std::string(ape_last_error_detail()).find("the header takes"));
  EXPECT_EQ(nullptr, ape_frame_decoder_new(junk.data(), junk.size(), 0, 0, &error));
  EXPECT_EQ(APE_ERROR_NOT_APE, error);
}

}  // namespace
}  // namespace ape::test
