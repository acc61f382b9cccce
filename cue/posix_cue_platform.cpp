// Names on POSIX: bytes, normally UTF-8.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

#include "ape/container/text_convert.h"
#include "cue/cue_platform.h"
#include "cue/reader/cue_text.h"

namespace cue {

std::u16string SystemNameToWide(const std::string& name) {
  std::u16string wide;
  if (Utf8ToUtf16(name, &wide)) return wide;
  return std::u16string(ape::AnsiToWide(name.c_str()).get());
}

std::vector<std::string> ListFolder(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name == "." || name == ".." || !IsValidUtf8(name)) continue;
    names.push_back(std::move(name));
    // A folder of millions of names is not searched through.
    if (names.size() >= 100000) break;
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool IsThereButNotARegularFile(const std::u16string& wideName) {
  // The name as the APE library's POSIX file layer turns it into bytes.
  struct stat st {};
  return ::stat(Utf16ToUtf8(wideName).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace cue
