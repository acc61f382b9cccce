// Names on Windows: narrow names are in the ANSI code page, the folder is
// read with the wide functions.
#include <windows.h>

#include <algorithm>

#include "ape/container/text_convert.h"
#include "cue/cue_platform.h"
#include "cue/reader/cue_text.h"

namespace cue {

std::u16string SystemNameToWide(const std::string& name) {
  return std::u16string(ape::AnsiToWide(name.c_str()).get());
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  // An empty folder name means the current folder. The search needs a wildcard, so C:\music
  // becomes C:\music\*, while a name already ending in a slash gets only the star.
  std::u16string pattern = SystemNameToWide(folder.empty() ? std::string(".\\") : folder);
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(reinterpret_cast<const wchar_t*>(pattern.c_str()), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
    // In a do-while loop, continue jumps to the condition, so a skipped entry still advances the
    // search.
    if (name == u"." || name == u"..") continue;
    names.push_back(Utf16ToUtf8(name));
    if (names.size() >= 100000) break;
  } while (FindNextFileW(search, &found));
  FindClose(search);
  // Sorting by bytes gives callers an order that does not depend on the file system.
  std::sort(names.begin(), names.end());
  return names;
}

bool IsThereButNotARegularFile(const std::u16string& wideName) {
  const auto* name = reinterpret_cast<const wchar_t*>(wideName.c_str());
  const DWORD attributes = GetFileAttributesW(name);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return true;
  // Devices and pipes (CON, NUL, \\.\pipe\...): opened without asking to
  // read or write, which blocks on none of them, and asked their type.
  HANDLE h = CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool disk = GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return !disk;
}

}  // namespace cue
