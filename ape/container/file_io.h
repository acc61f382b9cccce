#pragma once
#include <cstdint>

#include "ape/container/wide_char.h"

namespace ape {

enum class SeekOrigin : uint32_t { Begin = 0, Current = 1, End = 2 };

// The size a reader of a stream answers, whose end is not known yet: more
// than any file holds, and small enough that sums and small multiples of
// sizes stay within 64 bits.
constexpr int64_t kUnknownStreamSize = int64_t{1} << 60;

// The byte-I/O interface all of the APE library reads through; nothing is
// written through it (files are written by the output layer and the tag
// editor's editable file). Positions, sizes and distances are 64-bit, so
// files of any size are addressed; only the count of one read is 32-bit.
class FileIo {
 public:
  virtual ~FileIo() = default;
  // 0 on success, -1 on failure.
  virtual int32_t Open(const WideChar* name) = 0;
  virtual int32_t Close() = 0;
  // 0, or ErrorCode::ReadFailed. A short read at the end of the file is a
  // success with a smaller count.
  virtual int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) = 0;
  // 0, or -1 when the move is refused (before byte 0, or not possible for
  // this kind of file); the position then stays where it was.
  virtual int32_t Seek(int64_t distance, SeekOrigin origin) = 0;
  // Current byte position; -1 on failure.
  virtual int64_t GetPosition() = 0;
  // Size of the file in bytes; -1 on failure.
  virtual int64_t GetSize() = 0;
  // Copies the name into a buffer of kMaxPath wide characters.
  virtual int32_t GetName(WideChar* buffer) = 0;
};

// The platform's file-backed FileIo: Win32FileIo on Windows, a POSIX file
// with the same contract elsewhere. Closed after construction.
FileIo* CreatePlatformFileIo();

}  // namespace ape
