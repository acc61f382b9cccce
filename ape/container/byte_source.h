#pragma once
// Bytes read at given offsets (a stream's bytes in memory or in a temporary
// file, a caller's seekable source), and FileIo's reading half over them:
// any number of readers over one source, each with its own position.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "ape/container/file_io.h"

namespace ape {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() const = 0;
  // Bytes read (fewer only at the end), or -1.
  virtual int64_t ReadAt(int64_t offset, void* data, size_t bytes) = 0;
};

// A reader over `source`. Short reads at the end are a success; a seek
// before byte 0 or past kUnknownStreamSize is refused (-1) and leaves the
// position; the reader has no name and opens nothing.
std::unique_ptr<FileIo> NewByteSourceReader(std::shared_ptr<ByteSource> source);

}  // namespace ape
