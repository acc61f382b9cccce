// Damaged copies of the sample files: every prefix, and every byte replaced
// by values that make counts and sizes extreme. Each copy must either be
// refused or answer every query without touching memory outside its tables
// (the sanitizer build checks that) and without unbounded allocation.
#include <gtest/gtest.h>

#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/ape_tag.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/wave_format.h"
#include "tests/container/ape_fixture.h"

namespace {

using ape::InfoId;
using ape::InfoValue;
using fixture::Bytes;

// Opens the bytes and asks everything; returns whether they were accepted.
bool Exercise(const Bytes& bytes) {
  ape::MemoryFileIo io(bytes);
  int32_t error = 0;
  ape::ApeInfo info(&error, &io);
  if (error != 0) return false;
  for (int32_t id = 1000; id <= 1030; ++id) {
    if (id == 1024 || id == 1025 || id == 1026) continue;  // need buffers
    info.GetInfo(static_cast<InfoId>(id), 0, 0);
  }
  const auto frames = static_cast<int32_t>(info.GetInfo(InfoId::TotalFrames));
  for (int32_t frame : {-1, 0, 1, 2, 3, frames - 1, frames, frames + 1}) {
    info.GetInfo(InfoId::SeekByte, frame);
    info.GetInfo(InfoId::SeekBit, frame);
    info.GetInfo(InfoId::FrameBytes, frame);
    info.GetInfo(InfoId::FrameBlocks, frame);
    info.GetInfo(InfoId::FrameBitrate, frame);
  }
  // The stored header and terminating data are bounded by the file, so a
  // buffer of the file's size holds them whenever the query succeeds.
  std::vector<uint8_t> buffer(bytes.size() + 64);
  info.GetInfo(InfoId::WavHeaderData, ape::InfoFromPointer(buffer.data()),
               static_cast<InfoValue>(buffer.size()));
  info.GetInfo(InfoId::WavTerminatingData, ape::InfoFromPointer(buffer.data()),
               static_cast<InfoValue>(buffer.size()));
  ape::WaveFormatEx format;
  info.GetInfo(InfoId::WaveFormat, ape::InfoFromPointer(&format));
  auto* tag = ape::InfoToPointer<ape::ApeTag>(info.GetInfo(InfoId::Tag));
  EXPECT_LE(tag->GetTagBytes(), static_cast<int32_t>(bytes.size()));
  EXPECT_GE(tag->GetTagBytes(), 0);
  for (int32_t i = 0; i < tag->GetFieldCount(); ++i) {
    const ape::ApeTagField* field = tag->GetField(i);
    EXPECT_LE(field->GetValueSize(), static_cast<int32_t>(bytes.size()));
    field->IsText();
  }
  return true;
}

std::vector<Bytes> Samples() {
  return {fixture::SampleCurrent().bytes, fixture::SampleLegacy().bytes};
}

TEST(RobustnessTest, EveryPrefixIsRefusedOrReadSafely) {
  for (const Bytes& sample : Samples()) {
    for (size_t n = 0; n <= sample.size(); ++n) Exercise(Bytes(sample.begin(), sample.begin() + n));
    EXPECT_TRUE(Exercise(sample));
  }
}

TEST(RobustnessTest, EveryByteReplacedByExtremesIsRefusedOrReadSafely) {
  for (const Bytes& sample : Samples()) {
    for (size_t at = 0; at < sample.size(); ++at) {
      for (uint8_t value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        Bytes damaged = sample;
        damaged[at] = value;
        Exercise(damaged);
      }
    }
  }
}

TEST(RobustnessTest, WordsReplacedByExtremesAreRefusedOrReadSafely) {
  for (const Bytes& sample : Samples()) {
    for (size_t at = 0; at + 4 <= sample.size(); ++at) {
      for (uint32_t value : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00010000u}) {
        Bytes damaged = sample;
        for (int i = 0; i < 4; ++i) damaged[at + i] = static_cast<uint8_t>(value >> (8 * i));
        Exercise(damaged);
      }
    }
  }
}

}  // namespace
