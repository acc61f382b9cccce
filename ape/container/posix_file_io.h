#pragma once
#include <cstdint>

#include "ape/container/file_io.h"
#include "ape/container/wide_char.h"

namespace ape {

// FileIo over a POSIX file descriptor, keeping the contract of the Win32
// implementation: read-write open with a read-only fall-back, short reads at
// the end of the file as success, 64-bit positions. A refused seek (before
// byte 0) returns -1 and the position stays where it was.
class PosixFileIo : public FileIo {
 public:
  PosixFileIo();
  ~PosixFileIo() override;

  PosixFileIo(const PosixFileIo&) = delete;
  PosixFileIo& operator=(const PosixFileIo&) = delete;

  // Names of kMaxPath or more characters are refused (-1).
  int32_t Open(const WideChar* name) override;
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, SeekOrigin origin) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  int32_t GetName(WideChar* buffer) override;

 private:
  // Copies a name that fits the buffer; false when it does not.
  bool StoreName(const WideChar* name);

  int fd_ = -1;
  WideChar name_[kMaxPath] = {};
};

}  // namespace ape
