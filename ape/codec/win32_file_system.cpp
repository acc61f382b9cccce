/*
 * Answers questions about paths, makes folders, copies file times, removes files and lists folders
 * through the wide-character Windows API. Names arrive as narrow strings, and Wide converts them
 * before every system call; ListFolder converts found names back to the system code page. No state
 * is shared except the thread's last error code, which has to be read before another call replaces
 * it. Failure shows as -1, false or a reason text, where "" means success.
 */
#include <windows.h>

#include <string>

#include "ape/codec/file_system.h"
#include "ape/container/text_convert.h"
#include "ape/container/windows_error_text.h"

namespace ape {
namespace {

// Gives an empty string when the conversion yields nothing. The cast relies on wchar_t being 16
// bits wide on Windows.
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
  // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Widening before the
  // shift keeps the high half from being lost.
  return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool CopyFileTimes(const char* from, const char* to) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(from).c_str(), GetFileExInfoStandard, &data)) return false;
  // Asks for the right to write attributes and nothing more, which is what SetFileTime needs; the
  // file's data is not opened for writing.
  HANDLE h = CreateFileW(Wide(to).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  // The null first argument leaves the target's creation time as it is.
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
    // "C:\a\b" gives "C:", which is skipped because a drive cannot be created, then "C:\a" and
    // "C:\a\b".
    if (partial.empty() || (partial.size() == 2 && partial[1] == ':')) continue;  // root or drive
    if (CreateDirectoryW(Wide(partial.c_str()).c_str(), nullptr)) continue;
    // Read before GetFileAttributesW, which can replace the code.
    const DWORD code = GetLastError();
    const DWORD attributes = GetFileAttributesW(Wide(partial.c_str()).c_str());
    // An existing folder is fine, but a file of the same name is not, so the attributes decide
    // between them.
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

bool IsFolder(const char* name) {
  const DWORD attributes = GetFileAttributesW(Wide(name).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Tests for a reparse point, so a junction counts as a link here too.
bool IsSymbolicLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(Wide(path.c_str()).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  const std::string prefix = path.empty() || path.back() == '/' || path.back() == '\\' ? path : path + "\\";
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(Wide((prefix + "*").c_str()).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return true;  // an empty drive root
    *error = SystemReason(code);
    return false;
  }
  // FindFirstFileW has already delivered the first entry, so the body runs before the next one is
  // fetched.
  do {
    const std::wstring wide = data.cFileName;
    if (wide == L"." || wide == L"..") continue;
    // Names travel in the system code page, as the command line gives
    // them; one it cannot spell is listed as something else, not opened
    // under a wrong name.
    BOOL lossy = FALSE;
    // The first call only measures, and its count includes the final zero because the length is
    // given as -1; the resize below drops it. Without best-fit mapping, a character the code page
    // lacks sets lossy instead of turning into a similar letter.
    const int bytes = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr, &lossy);
    FolderEntry item;
    if (bytes > 0) {
      std::string name(static_cast<size_t>(bytes), '\0');
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, name.data(), bytes, nullptr, &lossy);
      name.resize(static_cast<size_t>(bytes - 1));
      item.name = name;
    }
    // A name that did not survive the conversion keeps the default kind, whatever its attributes
    // say.
    if (bytes > 0 && !lossy) {
      const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      const bool link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
      item.kind = folder ? (link ? FolderEntry::Kind::LinkToFolder : FolderEntry::Kind::Folder)
                         : (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? FolderEntry::Kind::Other
                                                                                 : FolderEntry::Kind::File;
    }
    entries->push_back(std::move(item));
  } while (FindNextFileW(find, &data));
  // FindNextFileW returns false at the end and on failure alike, and the code tells which. It is
  // read before FindClose, which may change it.
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) {
    *error = SystemReason(code);
    return false;
  }
  return true;
}

}  // namespace ape
