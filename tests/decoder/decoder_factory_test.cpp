/*
 * Checks which decoder the factory hands out for a given file version, and how it treats the error
 * value and the ApeInfo pointer passed to it. Each file is a single 10-block silent frame built in
 * memory; OpenFile returns it with a raw ApeInfo that a successful factory call takes over. The
 * OpenedFile is declared before the decoder in these tests, so the in-memory file is destroyed
 * after the decoder that reads it.
 */
#include "ape/factory/decoder_factory.h"

#include <gtest/gtest.h>

#include <memory>

#include "ape/container/error_code.h"
#include "ape/decoder/frame_decompressor.h"
#include "decoder_fixture.h"

namespace ape {
namespace {

std::vector<uint8_t> SilentFileOfVersion(int32_t version) {
  test::FileLayout layout;
  layout.version = version;
  layout.blocksPerFrame = version >= 3980 ? 1000 : test::LegacyBlocksPerFrame(version, layout.level);
  layout.finalFrameBlocks = 10;
  layout.frames.push_back(test::SilentFrame(layout, 10));
  return test::BuildApeFile(layout);
}

TEST(DecoderFactory, RoutesByVersion) {
  struct Case {
    int32_t version;
    bool frameDecoder;
    bool refused;
  } cases[] = {{3990, true, false}, {3950, true, false}, {3930, true, false}, {3929, false, true},
               {3925, false, true}};
  for (const Case& c : cases) {
    test::OpenedFile file = test::OpenFile(SilentFileOfVersion(c.version));
    // Has to be 0 on entry: the factory builds nothing when an error is already set.
    int32_t error = 0;
    std::unique_ptr<Decompressor> d(CreateDecompressorCore(file.info, -1, -1, &error));
    if (c.refused) {
      EXPECT_EQ(d, nullptr) << c.version;
      EXPECT_EQ(error, ErrorCode::Undefined);
      continue;
    }
    ASSERT_NE(d, nullptr) << c.version;
    EXPECT_EQ(error, 0);
    EXPECT_EQ(dynamic_cast<FrameDecompressor*>(d.get()) != nullptr, c.frameDecoder);
  }
}

TEST(DecoderFactory, OlderFilesNeverGetTheFrameDecoder) {
  test::OpenedFile file = test::OpenFile(SilentFileOfVersion(3920));
  int32_t error = 0;
  std::unique_ptr<Decompressor> d(CreateDecompressor(file.info, -1, -1, &error));
  EXPECT_EQ(dynamic_cast<FrameDecompressor*>(d.get()), nullptr);
  // Either outcome is accepted, but a null result and a non-zero error must come together.
  EXPECT_EQ(d == nullptr, error != 0);
}

TEST(DecoderFactory, NonZeroErrorOnEntryBuildsNothing) {
  test::OpenedFile file = test::OpenFile(SilentFileOfVersion(3990));
  int32_t error = 1234;
  EXPECT_EQ(CreateDecompressorCore(file.info, -1, -1, &error), nullptr);
  EXPECT_EQ(error, 1234);
  delete file.info;  // still the caller's
  error = 0;
  // A null info gives null while the error stays 0, so the error alone does not tell whether a
  // decoder was built.
  EXPECT_EQ(CreateDecompressorCore(nullptr, -1, -1, &error), nullptr);
  EXPECT_EQ(error, 0);
}

TEST(DecoderFactory, ErrorPointerIsOptionalAndTheRangeIsPassedOn) {
  test::OpenedFile file = test::OpenFile(SilentFileOfVersion(3990));
  std::unique_ptr<Decompressor> d(CreateDecompressor(file.info, 3, 8, nullptr));
  ASSERT_NE(d, nullptr);
  // Blocks 3 up to but not including 8: 8 - 3 = 5 of the file's 10.
  EXPECT_EQ(d->GetInfo(InfoId::DecodeTotalBlocks), 5);
  uint8_t pcm[64];
  int32_t got = 0;
  EXPECT_EQ(d->GetData(pcm, 16, &got), 0);
  EXPECT_EQ(got, 5);
}

}  // namespace
}  // namespace ape
