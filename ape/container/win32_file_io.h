#pragma once
#ifdef _WIN32
#include <cstdint>

#include "ape/container/file_io.h"
#include "ape/container/wide_char.h"

namespace ape {

// FileIo over the Win32 file API, with 64-bit positions. Closed after
// construction. A refused seek (before byte 0) returns -1 and leaves the
// position where it was.
class Win32FileIo : public FileIo {
 public:
  Win32FileIo();
  ~Win32FileIo() override;

  // A copy would close the same handle twice.
  Win32FileIo(const Win32FileIo&) = delete;
  Win32FileIo& operator=(const Win32FileIo&) = delete;

  int32_t Open(const WideChar* name) override;
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, SeekOrigin origin) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  int32_t GetName(WideChar* buffer) override;

 private:
  // Typed void* so that users of this header need not include windows.h.
  void* handle_;  // INVALID_HANDLE_VALUE while closed
  // Kept after Close, for Delete.
  WideChar name_[kMaxPath] = {};
};

}  // namespace ape
#endif  // _WIN32
