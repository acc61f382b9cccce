#pragma once
// Opens an in-memory legacy file through ApeInfo and decoder creation, and
// drains a decoder.
#include <cstdint>
#include <memory>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/memory_file_io.h"

namespace legacy_test {

struct Opened {
  std::unique_ptr<ape::MemoryFileIo> io;
  std::unique_ptr<ape::Decompressor> decoder;
  int32_t error = 0;
};

Opened OpenBytes(const std::vector<uint8_t>& bytes, int32_t start = -1, int32_t finish = -1);

// Everything GetData delivers in calls of `chunk` blocks, until it delivers
// nothing or fails (*status gets the failing result, else 0).
std::vector<uint8_t> DecodeAll(ape::Decompressor& d, int32_t blockAlign, int32_t chunk, int32_t* status);

}  // namespace legacy_test
