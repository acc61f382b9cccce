/*
 * Answers questions about paths, makes folders, copies file times, removes files and lists folders
 * through POSIX calls. The functions share no state, and failure shows in the return value: -1,
 * false, or a reason text where "" means success. Questions go through stat, which follows
 * symbolic links, except where the link itself matters; there IsSymbolicLink and ListFolder use
 * lstat.
 */
#include <dirent.h>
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
  // utimensat takes the access time first and the modification time second.
  const struct timespec times[2] = {source.st_atim, source.st_mtim};
  return ::utimensat(AT_FDCWD, to, times, 0) == 0;
}

std::string MakeFolders(const std::string& path) {
  if (path.empty()) return "";
  std::string partial;
  size_t at = 0;
  // Each round makes one longer prefix: "a/b" gives "a" (at becomes 2), then "a/b" (at becomes 4,
  // past the size of 3, which ends the loop).
  while (at <= path.size()) {
    size_t slash = path.find('/', at);
    if (slash == std::string::npos) slash = path.size();
    partial = path.substr(0, slash);
    at = slash + 1;
    if (partial.empty()) continue;  // the root
    // A name that already exists is accepted here, and the stat then tells a folder, or a link to
    // one, from a plain file.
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

bool IsFolder(const char* name) {
  struct stat st {};
  return ::stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSymbolicLink(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ListFolder(const std::string& path, std::vector<FolderEntry>* entries, std::string* error) {
  entries->clear();
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  const std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells them apart. It is
    // cleared every round because the calls further down may have set it.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry item;
    item.name = name;
    struct stat link {}, target {};
    const std::string full = prefix + name;
    if (::lstat(full.c_str(), &link) == 0) {
      const bool isLink = S_ISLNK(link.st_mode);
      // A link whose target cannot be reached keeps the default kind but is still listed.
      if (!isLink || ::stat(full.c_str(), &target) == 0) {
        const struct stat& st = isLink ? target : link;
        if (S_ISREG(st.st_mode)) item.kind = FolderEntry::Kind::File;
        if (S_ISDIR(st.st_mode)) item.kind = isLink ? FolderEntry::Kind::LinkToFolder : FolderEntry::Kind::Folder;
      }
    }
    entries->push_back(std::move(item));
  }
  // Saved before closedir, which may change errno. After a failure *entries still holds what was
  // read so far.
  const int failure = errno;
  ::closedir(dir);
  if (failure != 0) {
    *error = std::strerror(failure);
    return false;
  }
  return true;
}

}  // namespace ape
