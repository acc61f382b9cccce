#ifdef _WIN32
#include "ape/container/win32_file_io.h"

#include <windows.h>

#include <cstring>

#include "ape/container/error_code.h"

namespace ape {
namespace {
// Length of a name if it fits the name buffer with its terminator, else -1.
int FittingLength(const WideChar* name) {
  // Looks at no more than kMaxPath units: a name of 259 fits with its terminator, one of 260 gives
  // -1.
  int n = 0;
  while (n < kMaxPath && name[n] != 0) ++n;
  return n < kMaxPath ? n : -1;
}

const wchar_t* Native(const WideChar* name) { return reinterpret_cast<const wchar_t*>(name); }
}  // namespace

FileIo* CreatePlatformFileIo() { return new Win32FileIo(); }

Win32FileIo::Win32FileIo() : handle_(INVALID_HANDLE_VALUE) {}

// The qualified name makes plain that no override in a derived class is called during destruction.
Win32FileIo::~Win32FileIo() { Win32FileIo::Close(); }

int32_t Win32FileIo::Open(const WideChar* name) {
  Close();
  // A name longer than the buffer is refused rather than stored in part.
  if (name == nullptr || FittingLength(name) < 0) return -1;
  // An input is only read; others may go on reading and writing it (a tag
  // editor), as they could before.
  HANDLE handle = CreateFileW(Native(name), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  handle_ = handle;
  std::memcpy(name_, name, (FittingLength(name) + 1) * sizeof(WideChar));
  return 0;
}

int32_t Win32FileIo::Close() {
  if (handle_ != INVALID_HANDLE_VALUE) {
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }
  return 0;
}

int32_t Win32FileIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* out = static_cast<uint8_t*>(buffer);
  DWORD delivered = 1;  // non-zero so that the loop starts
  uint32_t total = 0;
  int32_t remaining = static_cast<int32_t>(count);
  BOOL ok = TRUE;
  // Ends when the request is filled, at end of file (nothing delivered) or on an error. A short
  // read at the end still returns 0, so callers must look at *bytesRead.
  while (remaining > 0 && delivered != 0 && ok) {
    delivered = 0;
    ok = ReadFile(handle_, out + (count - static_cast<uint32_t>(remaining)),
                  static_cast<DWORD>(remaining), &delivered, nullptr);
    if (ok) {
      remaining -= static_cast<int32_t>(delivered);
      total += delivered;
    }
  }
  *bytesRead = total;
  return ok ? 0 : ErrorCode::ReadFailed;
}

int32_t Win32FileIo::Seek(int64_t distance, SeekOrigin origin) {
  if (origin != SeekOrigin::Begin && origin != SeekOrigin::Current && origin != SeekOrigin::End) return -1;
  LARGE_INTEGER move;
  move.QuadPart = distance;
  // The system refuses a move before byte 0 and leaves the position as it was.
  return SetFilePointerEx(handle_, move, nullptr, static_cast<DWORD>(origin)) ? 0 : -1;
}

int64_t Win32FileIo::GetPosition() {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle_, zero, &position, FILE_CURRENT)) return -1;
  return position.QuadPart;
}

int64_t Win32FileIo::GetSize() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle_, &size)) return -1;
  return size.QuadPart;
}

int32_t Win32FileIo::GetName(WideChar* buffer) {
  // The caller's buffer must have room for the name and its terminator, up to kMaxPath units.
  std::memcpy(buffer, name_, (FittingLength(name_) + 1) * sizeof(WideChar));
  return 0;
}

}  // namespace ape
#endif  // _WIN32
