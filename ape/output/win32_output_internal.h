#pragma once
// What the Win32 output files share: names in the system code page made
// wide, the system's reasons in words, temporary names, the registry of
// named temporaries.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include "ape/container/windows_error_text.h"

namespace ape::output_detail {

inline std::wstring Wide(const std::string& name) {
  if (name.empty()) return {};
  const int n = MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, name.data(), static_cast<int>(name.size()), wide.data(), n);
  return wide;
}

// The reason for a Win32 error: the C runtime's words for the common ones
// (the same texts as elsewhere), the system's message for the rest.
inline std::string Reason(DWORD code) {
  int err = 0;
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      err = ENOENT;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      err = EACCES;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      err = ENOSPC;
      break;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      err = EEXIST;
      break;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      err = EBUSY;
      break;
    case ERROR_FILENAME_EXCED_RANGE:
      err = ENAMETOOLONG;
      break;
    default:
      break;
  }
  if (err != 0) return std::strerror(err);
  return WindowsErrorText(code);
}

inline std::string FailureLine(const std::string& path, const char* what, DWORD code) {
  return path + ": " + what + ": " + Reason(code);
}

// A sibling name for a temporary: "TARGET.PID-N.tmp".
inline std::wstring TemporarySibling(const std::wstring& target) {
  static std::atomic<unsigned> counter{0};
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter.fetch_add(1)) +
         L".tmp";
}

// The registry of named temporaries (win32_output_cleanup.cpp): a slot, or
// -1 when the path is not recorded.
int RecordTemporary(const wchar_t* path);
void ForgetTemporary(int slot);

}  // namespace ape::output_detail
