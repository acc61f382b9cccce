// POSIX files for the framework's byte streams.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "framework/platform_file.h"

namespace framework {

struct PlatformFile {
  int fd;
};

PlatformFile* PlatformFileOpen(const char* name, bool write) {
  if (name == nullptr || *name == '\0') return nullptr;
  int flags = write ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
  int fd = ::open(name, flags | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  auto* file = new (std::nothrow) PlatformFile{fd};
  if (file == nullptr) ::close(fd);
  return file;
}

std::string PlatformLastErrorText() { return std::strerror(errno); }

void PlatformFileClose(PlatformFile* file) {
  if (file == nullptr) return;
  ::close(file->fd);
  delete file;
}

int32_t PlatformFileReadAt(PlatformFile* file, int64_t offset, void* buffer, int32_t count) {
  if (file == nullptr || offset < 0 || count < 0) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::pread(file->fd, static_cast<char*>(buffer) + done, size_t(count - done),
                        off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += int32_t(n);
  }
  return done;
}

int32_t PlatformFileWriteAt(PlatformFile* file, int64_t offset, const void* buffer, int32_t count) {
  if (file == nullptr || offset < 0 || count < 0) return -1;
  int32_t done = 0;
  while (done < count) {
    ssize_t n = ::pwrite(file->fd, static_cast<const char*>(buffer) + done, size_t(count - done),
                         off_t(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    done += int32_t(n);
  }
  return done;
}

int64_t PlatformFileSize(PlatformFile* file) {
  struct stat st;
  if (file == nullptr || ::fstat(file->fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

bool PlatformReplaceFile(const char* source, const char* target) {
  return std::rename(source, target) == 0;
}

bool PlatformRemoveFile(const char* name) { return ::unlink(name) == 0; }

std::string PlatformTemporarySibling(const char* target) {
  std::string base(target);
  for (int attempt = 0;; ++attempt) {
    std::string name = base + ".part" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
    struct stat st;
    if (::lstat(name.c_str(), &st) != 0) return name;
  }
}

void PlatformSetBinaryOutput(FILE*) {}

}  // namespace framework
