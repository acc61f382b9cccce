#include <windows.h>

#include <string>

#include "ape/codec/file_system.h"
#include "ape/container/text_convert.h"
#include "ape/container/windows_error_text.h"

namespace ape {
namespace {

std::wstring Wide(const char* name) {
  std::unique_ptr<WideChar[]> wide = AnsiToWide(name);
  return wide ? std::wstring(reinterpret_cast<const wchar_t*>(wide.get())) : std::wstring();
}

std::string SystemReason(DWORD code) { return WindowsErrorText(code); }

}  // namespace

int64_t RegularFileSize(const char* name) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(name).c_str(), GetFileExInfoStandard, &data)) return -1;
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return -1;
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CopyFileTimes(const char* from, const char* to) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(from).c_str(), GetFileExInfoStandard, &data)) return false;
  HANDLE h = CreateFileW(Wide(to).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const BOOL ok = SetFileTime(h, nullptr, &data.ftLastAccessTime, &data.ftLastWriteTime);
  CloseHandle(h);
  return ok != 0;
}

std::string MakeFolders(const std::string& path) {
  std::string partial;
  for (size_t at = 0; at <= path.size();) {
    size_t slash = path.find_first_of("/\\", at);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    at = slash + 1;
    if (partial.empty() || (partial.size() == 2 && partial[1] == ':')) continue;  // root or drive
    if (CreateDirectoryW(Wide(partial.c_str()).c_str(), nullptr)) continue;
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(Wide(partial.c_str()).c_str());
    if (code == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY))
      continue;
    return partial + ": " + (code == ERROR_ALREADY_EXISTS ? std::string("not a folder") : SystemReason(code));
  }
  return "";
}

bool PathExists(const std::string& path) {
  return GetFileAttributesW(Wide(path.c_str()).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string RemoveFile(const char* name) {
  if (DeleteFileW(Wide(name).c_str())) return "";
  return SystemReason(GetLastError());
}

}  // namespace ape
