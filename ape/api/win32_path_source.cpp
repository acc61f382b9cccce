/*
 * Sorts and opens names through wide-character Windows calls, converting from UTF-8 first, and
 * converts names to and from the system code page for narrow interfaces.
 */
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
  // Only the directory bit is looked at, so Stream is never the answer here.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PathKind::Folder : PathKind::RegularFile;
}

std::unique_ptr<FileIo> OpenPathReader(const char* path, std::string* why) {
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (io == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  // Cleared so that a code other than zero after a failed Open comes from that attempt.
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

bool PlatformNarrowName(const char* path, std::string* name) {
  const std::unique_ptr<WideChar[]> wide = Utf8ToWide(path);
  const auto* text = reinterpret_cast<const wchar_t*>(wide.get());
  BOOL lost = FALSE;
  // This call only measures. The -1 counts the closing zero, so "abc" gives 4.
  // WC_NO_BEST_FIT_CHARS stops a lookalike character from standing in, which could name a
  // different file; `lost` reports a character that does not fit.
  const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, nullptr, 0, nullptr, &lost);
  if (bytes <= 0 || lost) return false;
  name->assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, name->data(), bytes, nullptr, &lost);
  // Cuts off the closing zero the call wrote: 4 bytes become 3 for "abc".
  name->resize(static_cast<size_t>(bytes) - 1);
  return !lost;
}

std::string Utf8FromPlatformName(const char* name) { return AnsiToUtf8(name).get(); }

}  // namespace ape::api
