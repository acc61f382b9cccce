#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace ape {

// The platform seam for the files the encoder writes. Names are the
// platform's narrow file names: the system code page on Windows, the bytes
// the file system takes elsewhere.

// A file that takes its target's place only when it is complete: it is
// written as a temporary sibling and renamed over the target by Commit. An
// existing target stays untouched until then; a file destroyed without
// Commit leaves nothing behind.
class OutputFile {
 public:
  virtual ~OutputFile() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  virtual bool Commit() = 0;
  virtual void Discard() = 0;
};

// nullptr when the sibling cannot be created (missing folder, no write
// permission) or the target is a folder.
std::unique_ptr<OutputFile> CreateOutputFile(const char* name);

// A nameless scratch file beside `nearName` (so on the same file system as
// the output), gone when destroyed: frame data waits here until the header
// that precedes it is known.
class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  // Starts reading from the beginning.
  virtual bool Rewind() = 0;
  // Bytes read, 0 at the end, -1 on failure.
  virtual int64_t Read(void* data, size_t bytes) = 0;
};

std::unique_ptr<ScratchFile> CreateScratchFile(const char* nearName);

}  // namespace ape
