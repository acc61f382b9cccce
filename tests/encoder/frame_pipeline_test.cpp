// The threaded frame coder: frames reach the sink in submission order, as
// one FrameEncoder codes them, whichever worker finishes first; a failure
// of the sink stops it, and no later frame reaches the sink.
#include "ape/encoder/frame_pipeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "ape/container/error_code.h"

namespace ape {
namespace {

constexpr FrameFormat kFormat{3990, 2000, 2, 16};
constexpr int32_t kBlocks = 2048;
constexpr size_t kFrameBytes = kBlocks * 4;

// Frames of different lengths of work: some noise-like, some silent, some
// with equal channels, so that workers finish out of order.
std::vector<uint8_t> MakeFrame(int32_t index) {
  std::vector<uint8_t> pcm(kFrameBytes);
  uint32_t seed = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
  for (int32_t b = 0; b < kBlocks; ++b) {
    seed = seed * 1664525u + 1013904223u;
    const auto left = static_cast<int16_t>(index % 5 == 3 ? 0 : (seed >> 16) % (index % 3 == 0 ? 30000 : 40));
    const auto right = static_cast<int16_t>(index % 4 == 1 ? left : (seed >> 8) % 2000);
    pcm[4 * b] = static_cast<uint8_t>(left);
    pcm[4 * b + 1] = static_cast<uint8_t>(left >> 8);
    pcm[4 * b + 2] = static_cast<uint8_t>(right);
    pcm[4 * b + 3] = static_cast<uint8_t>(right >> 8);
  }
  return pcm;
}

std::vector<uint8_t> CodeAlone(const std::vector<uint8_t>& pcm, int32_t blocks) {
  FrameEncoder encoder(kFormat);
  std::vector<uint8_t> coded;
  EXPECT_TRUE(encoder.Encode(pcm.data(), blocks, &coded));
  return coded;
}

TEST(FramePipeline, FramesReachTheSinkInOrderOnEveryThreadCount) {
  constexpr int32_t kFrames = 24;
  for (const int32_t threads : {2, 3, 8}) {
    std::vector<std::vector<uint8_t>> got;
    std::vector<int32_t> blocksGot;
    std::mutex mutex;  // the sink is never called twice at once: this is the check
    bool overlapped = false;
    FramePipeline pipeline(kFormat, threads, kFrameBytes, [&](std::vector<uint8_t>& coded, int32_t blocks) {
      std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
      if (!lock.owns_lock()) overlapped = true;
      got.push_back(coded);
      blocksGot.push_back(blocks);
      std::this_thread::yield();
      return ErrorCode::Success;
    });
    ASSERT_TRUE(pipeline.Valid());
    std::vector<uint8_t> pcm;
    for (int32_t f = 0; f < kFrames; ++f) {
      const int32_t blocks = f + 1 == kFrames ? kBlocks / 3 : kBlocks;
      pcm = MakeFrame(f);
      ASSERT_EQ(ErrorCode::Success, pipeline.Submit(&pcm, blocks));
      // What comes back is a buffer to fill again: empty or a frame's size.
      EXPECT_TRUE(pcm.empty() || pcm.size() == kFrameBytes);
    }
    ASSERT_EQ(ErrorCode::Success, pipeline.Drain());
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(static_cast<size_t>(kFrames), got.size()) << threads << " threads";
    for (int32_t f = 0; f < kFrames; ++f) {
      const int32_t blocks = f + 1 == kFrames ? kBlocks / 3 : kBlocks;
      EXPECT_EQ(blocks, blocksGot[f]);
      EXPECT_EQ(CodeAlone(MakeFrame(f), blocks), got[f]) << "frame " << f << ", " << threads << " threads";
    }
  }
}

TEST(FramePipeline, ASinkFailureStopsTheFramesAfterIt) {
  constexpr int32_t kFailAt = 5;
  int32_t calls = 0;
  FramePipeline pipeline(kFormat, 4, kFrameBytes, [&](std::vector<uint8_t>&, int32_t) {
    ++calls;
    return calls == kFailAt + 1 ? ErrorCode::WriteFailed : ErrorCode::Success;
  });
  ASSERT_TRUE(pipeline.Valid());
  int32_t result = ErrorCode::Success;
  std::vector<uint8_t> pcm;
  for (int32_t f = 0; f < 40 && result == ErrorCode::Success; ++f) {
    pcm = MakeFrame(f);
    result = pipeline.Submit(&pcm, kBlocks);
  }
  const int32_t drained = pipeline.Drain();
  EXPECT_EQ(ErrorCode::WriteFailed, drained);
  EXPECT_TRUE(result == ErrorCode::Success || result == ErrorCode::WriteFailed);
  EXPECT_EQ(kFailAt + 1, calls);
}

}  // namespace
}  // namespace ape
