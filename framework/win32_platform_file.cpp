// Win32 files for the framework's byte streams to read.
#include <windows.h>

#include <new>

#include "framework/platform_file.h"

namespace framework {

// Gives the byte streams read-only access to Win32 files through an owned handle. PlatformFileOpen
// creates the record and PlatformFileClose ends it; reads in between carry their own offset, so
// callers share no file position.
struct PlatformFile {
  HANDLE handle;
};

PlatformFile* PlatformFileOpen(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  // Sharing only reads means others cannot open the file for writing while it is held here.
  HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  auto* file = new (std::nothrow) PlatformFile{h};
  if (file == nullptr) CloseHandle(h);
  return file;
}

std::string PlatformLastErrorText() {
  // Fetched before any other system call can replace the thread's error code.
  const DWORD code = GetLastError();
  char text[512];
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                sizeof text, nullptr);
  // One line, without the final period or line end.
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == '.' ||
                        text[length - 1] == ' ')) {
    --length;
  }
  if (length == 0) return "system error " + std::to_string(code);
  return std::string(text, length);
}

void PlatformFileClose(PlatformFile* file) {
  if (file == nullptr) return;
  CloseHandle(file->handle);
  delete file;
}

int32_t PlatformFileReadAt(PlatformFile* file, int64_t offset, void* buffer, int32_t count) {
  if (file == nullptr || offset < 0 || count < 0) return -1;
  OVERLAPPED at = {};
  // The 64-bit offset is split into halves: 0x100000010 gives Offset 0x10 and OffsetHigh 1.
  at.Offset = DWORD(uint64_t(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = DWORD(uint64_t(offset) >> 32);
  DWORD read = 0;
  if (!ReadFile(file->handle, buffer, DWORD(count), &read, &at)) {
    // With an explicit offset, ReadFile reports a start at or past the end as an error, which is
    // turned into a count of 0.
    return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
  }
  return int32_t(read);
}

int64_t PlatformFileSize(PlatformFile* file) {
  LARGE_INTEGER size;
  if (file == nullptr || !GetFileSizeEx(file->handle, &size)) return -1;
  return int64_t(size.QuadPart);
}

}  // namespace framework
