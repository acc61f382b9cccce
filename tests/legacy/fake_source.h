/*
 * Answers queries from memory. A test fills the stored values through Set, the per-frame lists
 * directly and the file bytes at construction, and a reader then asks for them through GetInfo.
 * Ids without a case of their own fall back to the stored values. Decoding and seeking always
 * fail, so only the information side can be used.
 */
#pragma once
// A stand-in for the decompressor that answers the frame decoder's and the
// bit reader's queries from fixed values and an in-memory file.
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/wave_format.h"

namespace legacy_test {

class FakeSource : public ape::Decompressor {
 public:
  explicit FakeSource(std::vector<uint8_t> bytes) : io_(std::move(bytes)) {}

  void Set(ape::InfoId id, ape::InfoValue value) { values_[id] = value; }
  // Per-frame answers of InfoId::SeekByte, SeekBit and FrameBytes.
  std::vector<int32_t> seekBytes, seekBits, frameBytes;
  ape::MemoryFileIo& Io() { return io_; }

  int32_t GetData(void*, int32_t, int32_t* retrieved) override {
    if (retrieved) *retrieved = 0;
    return -1;
  }
  int32_t Seek(int64_t) override { return -1; }
  ape::InfoValue GetInfo(ape::InfoId id, ape::InfoValue p1, ape::InfoValue) override {
    auto at = [&](const std::vector<int32_t>& v) -> ape::InfoValue {
      // A frame index outside the list gives 0 rather than an error.
      return p1 >= 0 && static_cast<size_t>(p1) < v.size() ? v[static_cast<size_t>(p1)] : 0;
    };
    switch (id) {
      case ape::InfoId::Io:
        // The cast to the base comes first, because a caller that turns the value back into a
        // FileIo pointer needs the base's address.
        return ape::InfoFromPointer(static_cast<ape::FileIo*>(&io_));
      case ape::InfoId::SeekByte:
        return at(seekBytes);
      case ape::InfoId::SeekBit:
        return at(seekBits);
      case ape::InfoId::FrameBytes:
        // An empty list answers -1, as an unset id does, while a filled one answers 0 past its
        // end.
        return frameBytes.empty() ? -1 : at(frameBytes);
      case ape::InfoId::WaveFormat: {
        // Here p1 carries the address of the structure to fill, not a frame index.
        auto* format = reinterpret_cast<ape::WaveFormatEx*>(p1);
        ape::FillWaveFormatEx(format, static_cast<int32_t>(Value(ape::InfoId::SampleRate)),
                              static_cast<int32_t>(Value(ape::InfoId::BitsPerSample)),
                              static_cast<int32_t>(Value(ape::InfoId::Channels)));
        return 0;
      }
      default:
        return Value(id);
    }
  }

 private:
  ape::InfoValue Value(ape::InfoId id) const {
    auto it = values_.find(id);
    return it == values_.end() ? -1 : it->second;
  }
  ape::MemoryFileIo io_;
  std::map<ape::InfoId, ape::InfoValue> values_;
};

}  // namespace legacy_test
