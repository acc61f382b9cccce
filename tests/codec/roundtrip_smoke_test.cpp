#include <gtest/gtest.h>

#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {
TEST(Smoke, Basic) {
  TempDir dir;
  const auto pcm = MakePcm(Signal::Music, 16, 2, 5000);
  EncoderOptions options;
  options.blocksPerFrame = 2048;
  ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), pcm, PcmFormat(16, 2), options));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  ASSERT_EQ(0, d.openError);
  EXPECT_EQ(0, d.lastResult);
  EXPECT_EQ(pcm, d.pcm);
}
}  // namespace
}  // namespace ape::test
