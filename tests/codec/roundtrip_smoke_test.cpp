/*
 * Encodes the same 44100 blocks of 16-bit stereo at five compression levels, decodes each file and
 * requires the original PCM back. Sizes and wall-clock times are only printed, so slowness cannot
 * fail the test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {
TEST(Smoke, Speed) {
  for (int level : {1000, 2000, 3000, 4000, 5000}) {
    TempDir dir;
    const auto pcm = MakePcm(Signal::Music, 16, 2, 44100);
    EncoderOptions options;
    options.compressionLevel = level;
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), pcm, PcmFormat(16, 2), options));
    auto t1 = std::chrono::steady_clock::now();
    const Decoded d = DecodeFile(dir.Path("a.ape"));
    // Taken before the comparison, so the decode time leaves it out.
    auto t2 = std::chrono::steady_clock::now();
    EXPECT_EQ(pcm, d.pcm);
    std::printf("level %d: size %zu of %zu, enc %.3f dec %.3f\n", level, ReadFileBytes(dir.Path("a.ape")).size(),
                pcm.size(), std::chrono::duration<double>(t1 - t0).count(),
                std::chrono::duration<double>(t2 - t1).count());
  }
}
}  // namespace
}  // namespace ape::test
