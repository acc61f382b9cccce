/*
 * Sorts names and opens them with POSIX and C library calls, leaving the reason in *why on
 * failure. Names stay the bytes they came as, except that the FileIo takes them as wide text.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "ape/api/path_source.h"
#include "ape/container/text_convert.h"

namespace ape::api {

PathKind ProbePath(const char* path, std::string* why) {
  struct stat status {};
  if (::stat(path, &status) != 0) {
    *why = std::strerror(errno);
    return PathKind::Unreadable;
  }
  if (S_ISDIR(status.st_mode)) return PathKind::Folder;
  // stat follows symbolic links, so a link counts as what it points to.
  return S_ISREG(status.st_mode) ? PathKind::RegularFile : PathKind::Stream;
}

std::unique_ptr<FileIo> OpenPathReader(const char* path, std::string* why) {
  std::unique_ptr<FileIo> io(CreatePlatformFileIo());
  if (io == nullptr) {
    *why = "out of memory";
    return nullptr;
  }
  // Cleared first, so that a zero after a failed Open shows that no system call gave a reason.
  errno = 0;
  if (io->Open(Utf8ToWide(path).get()) != 0) {
    *why = errno != 0 ? std::strerror(errno) : "the name is too long";
    return nullptr;
  }
  return io;
}

FILE* OpenPathStream(const char* path, std::string* why) {
  FILE* stream = std::fopen(path, "rb");
  if (stream == nullptr) *why = std::strerror(errno);
  return stream;
}

bool PlatformNarrowName(const char* path, std::string* name) {
  *name = path;
  return true;
}

std::string Utf8FromPlatformName(const char* name) { return name; }

}  // namespace ape::api
