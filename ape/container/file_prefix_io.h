#pragma once
#include <cstdint>

#include "ape/container/file_io.h"

namespace ape {

// The first `size` bytes of another FileIo, read as a whole file: its end
// is there for seeks and sizes. Reads and seeks go through to the other
// FileIo, which stays the caller's; nothing is written.
class FilePrefixIo final : public FileIo {
 public:
  FilePrefixIo(FileIo* io, int64_t size) : io_(io), size_(size) {}

  int32_t Open(const WideChar*) override { return -1; }
  int32_t Close() override { return 0; }
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, SeekOrigin origin) override;
  int64_t GetPosition() override { return io_->GetPosition(); }
  int64_t GetSize() override { return size_; }
  int32_t GetName(WideChar* buffer) override { return io_->GetName(buffer); }

 private:
  FileIo* io_;
  int64_t size_;
};

}  // namespace ape
