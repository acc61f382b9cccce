#pragma once
// Opens synthetic APE files through ApeInfo over MemoryFileIo.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/memory_file_io.h"
#include "stream_builder.h"

namespace ape::test {

struct OpenedFile {
  std::unique_ptr<MemoryFileIo> io;  // outlives the ApeInfo built on it
  ApeInfo* info = nullptr;           // handed to a decoder
};

inline OpenedFile OpenFile(std::vector<uint8_t> bytes) {
  OpenedFile file;
  file.io = std::make_unique<MemoryFileIo>(std::move(bytes));
  int32_t error = -99;
  file.info = new ApeInfo(&error, file.io.get());
  EXPECT_EQ(error, 0);
  return file;
}

}  // namespace ape::test
