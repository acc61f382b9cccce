// Whole-file decoding over arbitrary bytes: an ApeInfo on a MemoryFileIo,
// a decoder from CreateDecompressor (the frame decoder from 3930, the
// legacy decoder below), everything delivered, then seeks and a ranged
// decoder.
#include <cstddef>
#include <climits>
#include <cstdint>
#include <memory>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/info_id.h"
#include "ape/container/memory_file_io.h"
#include "ape/factory/decoder_factory.h"

namespace {

constexpr int32_t kChunkBlocks = 4096;
// A frame of silence takes a few bytes for millions of blocks, so a small
// input can rightly decode to a lot; each pass stops after this many.
constexpr int64_t kBlocksPerPass = int64_t{1} << 15;

uint32_t Drain(ape::Decompressor* d, int32_t blockAlign) {
  std::vector<uint8_t> buffer(size_t(kChunkBlocks) * size_t(blockAlign));
  uint32_t sum = 0;
  int64_t total = 0;
  while (total < kBlocksPerPass) {
    int32_t got = 0;
    const int32_t result = d->GetData(buffer.data(), kChunkBlocks, &got);
    if (got < 0 || got > kChunkBlocks) __builtin_trap();  // more than was asked for
    if (got == 0) {
      (void)result;
      break;
    }
    for (size_t i = 0; i < size_t(got) * size_t(blockAlign); i += 97) sum += buffer[i];
    total += got;
  }
  for (int32_t id = 2000; id <= 2005; ++id) sum += static_cast<uint32_t>(d->GetInfo(static_cast<ape::InfoId>(id)));
  return sum;
}

struct Shape {
  int32_t blockAlign = 0;
  int32_t totalBlocks = 0;
  int32_t blocksPerFrame = 0;
  int32_t totalFrames = 0;
};

std::unique_ptr<ape::Decompressor> Open(ape::MemoryFileIo* io, int32_t start, int32_t finish, Shape* shape) {
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, io);
  if (error != 0) {
    delete info;
    return nullptr;
  }
  shape->blockAlign = static_cast<int32_t>(info->GetInfo(ape::InfoId::BlockAlign));
  shape->totalBlocks = static_cast<int32_t>(info->GetInfo(ape::InfoId::TotalBlocks));
  shape->blocksPerFrame = static_cast<int32_t>(info->GetInfo(ape::InfoId::BlocksPerFrame));
  shape->totalFrames = static_cast<int32_t>(info->GetInfo(ape::InfoId::TotalFrames));
  // Decoders refuse other layouts; a buffer for them cannot be sized.
  if (shape->blockAlign <= 0 || shape->blockAlign > 32) shape->blockAlign = 32;
  ape::Decompressor* d = ape::CreateDecompressor(info, start, finish, &error);
  if (d == nullptr) {
    // Only a decoder that could not be allocated leaves the ApeInfo with
    // the caller; one that failed has destroyed it.
    if (error == 0) delete info;
    return nullptr;
  }
  return std::unique_ptr<ape::Decompressor>(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ape::MemoryFileIo io(std::vector<uint8_t>(data, data + size));
  volatile uint32_t sink = 0;
  Shape shape;
  {
    auto d = Open(&io, -1, -1, &shape);
    if (!d) return 0;
    sink = sink + Drain(d.get(), shape.blockAlign);
    // Seeks decode a frame's leading blocks: a few blocks into the second
    // and into the last frame, past the end (to the last block) when the
    // last frame is short, and back to the start, each followed by a little
    // decoding.
    const int64_t bpf = shape.blocksPerFrame > 0 ? shape.blocksPerFrame : 1;
    const int64_t lastStart = bpf * (shape.totalFrames > 0 ? shape.totalFrames - 1 : 0);
    std::vector<int64_t> targets = {bpf + 17, lastStart + 3};
    if (shape.totalBlocks - lastStart <= 4096) targets.push_back(int64_t{shape.totalBlocks} + 5);
    targets.push_back(0);
    std::vector<uint8_t> buffer(size_t(shape.blockAlign) * 300);
    for (int64_t target : targets) {
      if (target > INT32_MAX) continue;
      d->Seek(static_cast<int32_t>(target));
      int32_t got = 0;
      d->GetData(buffer.data(), 300, &got);
      if (got < 0 || got > 300) __builtin_trap();
    }
  }
  {
    // A range from a few blocks into the middle frame.
    io.Seek(0, ape::SeekOrigin::Begin);
    const int64_t start = int64_t{shape.blocksPerFrame} * (shape.totalFrames / 2) + 11;
    if (start <= INT32_MAX - 5000) {
      auto d = Open(&io, static_cast<int32_t>(start), static_cast<int32_t>(start + 5000), &shape);
      if (d) sink = sink + Drain(d.get(), shape.blockAlign);
    }
  }
  (void)sink;
  return 0;
}
