#include <windows.h>

#include <cerrno>
#include <cstring>

#include "ape/api/path_source.h"
#include "ape/container/text_convert.h"
#include "ape/container/windows_error_text.h"

namespace ape::api {

PathKind ProbePath(const char* path, std::string* why) {
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(Utf8ToWide(path).get()));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    *why = WindowsErrorText(GetLastError());
    return PathKind::Unreadable;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::RegularFile;
}

std::unique_ptr<FileIo> OpenPathReader(const char* path, std::string* why) {
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (io == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  SetLastError(0);
  if (io->Open(Utf8ToWide(path).get()) != 0) {
    const DWORD code = GetLastError();
    *why = code != 0 ? WindowsErrorText(code) : "the name is too long";
    return nullptr;
  }
  return io;
}

FILE* OpenPathStream(const char* path, std::string* why) {
  FILE* stream = _wfopen(reinterpret_cast<const wchar_t*>(Utf8ToWide(path).get()), L"rb");
  if (stream == nullptr) *why = std::strerror(errno);
  return stream;
}

}  // namespace ape::api
