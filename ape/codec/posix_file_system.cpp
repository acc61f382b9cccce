#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ape/codec/file_system.h"

namespace ape {

int64_t RegularFileSize(const char* name) {
  struct stat st {};
  if (::stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool CopyFileTimes(const char* from, const char* to) {
  struct stat source {}, target {};
  if (::stat(from, &source) != 0 || !S_ISREG(source.st_mode)) return false;
  if (::stat(to, &target) != 0 || !S_ISREG(target.st_mode)) return false;
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return ::utimensat(AT_FDCWD, to, times, 0) == 0;
}

std::string MakeFolders(const std::string& path) {
  if (path.empty()) return "";
  std::string partial;
  size_t at = 0;
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    at = slash + 1;
    if (partial.empty()) continue;  // the root
    if (::mkdir(partial.c_str(), 0777) == 0 || errno == EEXIST) {
      struct stat st {};
      if (::stat(partial.c_str(), &st) != 0) return partial + ": " + std::strerror(errno);
      if (!S_ISDIR(st.st_mode)) return partial + ": not a folder";
      continue;
    }
    return partial + ": " + std::strerror(errno);
  }
  return "";
}

bool PathExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string RemoveFile(const char* name) {
  if (::unlink(name) == 0) return "";
  return std::strerror(errno);
}

}  // namespace ape
