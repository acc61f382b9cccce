// Header analysis and tag reading over arbitrary bytes: an ApeInfo on a
// MemoryFileIo answering every query, and an ApeTag read on its own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/ape_tag.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/wave_format.h"

namespace {

// Touches every byte of a tag field so that a bad length shows up under ASan.
uint32_t Walk(ape::ApeTag& tag) {
  uint32_t sum = static_cast<uint32_t>(tag.GetTagBytes()) + static_cast<uint32_t>(tag.GetApeTagVersion());
  const int32_t count = tag.GetFieldCount();
  for (int32_t i = 0; i < count; ++i) {
    const ape::ApeTagField* field = tag.GetField(i);
    if (field == nullptr) continue;
    for (const ape::WideChar* c = field->GetName(); c != nullptr && *c != 0; ++c) sum += *c;
    const char* value = field->GetValue();
    for (int32_t b = 0; value != nullptr && b < field->GetValueSize() + 2; ++b) sum += static_cast<uint8_t>(value[b]);
    sum += field->IsText() ? 1 : 0;
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  volatile uint32_t sink = 0;
  {
    ape::MemoryFileIo io(std::vector<uint8_t>(data, data + size));
    int32_t error = 0;
    ape::ApeInfo info(&error, &io);
    if (error == 0) {
      for (int32_t id = 1000; id <= 1023; ++id) {
        sink = sink + static_cast<uint32_t>(info.GetInfo(static_cast<ape::InfoId>(id)));
      }
      const auto frames = static_cast<int32_t>(info.GetInfo(ape::InfoId::TotalFrames));
      // Seek entries and frame sizes, at the ends and past them.
      for (int32_t frame : {0, 1, frames - 1, frames, frames + 1, -1}) {
        sink = sink + static_cast<uint32_t>(info.GetInfo(ape::InfoId::SeekByte, frame));
        sink = sink + static_cast<uint32_t>(info.GetInfo(ape::InfoId::SeekBit, frame));
        sink = sink + static_cast<uint32_t>(info.GetInfo(ape::InfoId::FrameBytes, frame));
        sink = sink + static_cast<uint32_t>(info.GetInfo(ape::InfoId::FrameBlocks, frame));
      }
      // The stored WAV header and terminating data, into buffers of the
      // sizes the queries report.
      const auto headerBytes = static_cast<int32_t>(info.GetInfo(ape::InfoId::WavHeaderBytes));
      std::vector<uint8_t> wav(headerBytes > 44 && headerBytes < (1 << 24) ? size_t(headerBytes) : 44);
      sink = sink + static_cast<uint32_t>(
          info.GetInfo(ape::InfoId::WavHeaderData, ape::InfoFromPointer(wav.data()),
                       static_cast<ape::InfoValue>(wav.size())));
      const auto tailBytes = static_cast<int32_t>(info.GetInfo(ape::InfoId::WavTerminatingBytes));
      std::vector<uint8_t> tail(tailBytes > 0 && tailBytes < (1 << 24) ? size_t(tailBytes) : 1);
      sink = sink + static_cast<uint32_t>(
          info.GetInfo(ape::InfoId::WavTerminatingData, ape::InfoFromPointer(tail.data()),
                       static_cast<ape::InfoValue>(tail.size())));
      ape::WaveFormatEx format{};
      info.GetInfo(ape::InfoId::WaveFormat, ape::InfoFromPointer(&format));
      sink = sink + format.nChannels;
      auto* tag = ape::InfoToPointer<ape::ApeTag>(info.GetInfo(ape::InfoId::Tag));
      if (tag != nullptr) sink = sink + Walk(*tag);
    }
  }
  {
    ape::MemoryFileIo io(std::vector<uint8_t>(data, data + size));
    ape::ApeTag tag(&io, true);
    sink = sink + Walk(tag);
    // Parsing a field straight from the bytes, with every length at hand.
    ape::ApeTag parser(&io, false);
    int32_t consumed = 0;
    int32_t offset = 0;
    while (offset < static_cast<int32_t>(size) &&
           parser.ParseField(data + offset, static_cast<int32_t>(size) - offset, &consumed) == 0 && consumed > 0) {
      offset += consumed;
    }
    sink = sink + Walk(parser);
  }
  (void)sink;
  return 0;
}
