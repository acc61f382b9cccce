// POSIX files for the framework's byte streams to read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "framework/platform_file.h"

namespace framework {

struct PlatformFile {
  int fd;
};

PlatformFile* PlatformFileOpen(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  int fd = ::open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  // Opening a directory read-only succeeds on POSIX, so directories are turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    // close may overwrite errno, so the reason is put back after it for PlatformLastErrorText to
    // read.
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

// Reads at an absolute offset without moving the descriptor's own position. Short reads are
// continued, so fewer bytes than count mean the end of the file or an error after some data; -1
// means nothing was read.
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

int64_t PlatformFileSize(PlatformFile* file) {
  struct stat st;
  if (file == nullptr || ::fstat(file->fd, &st) != 0) return -1;
  return int64_t(st.st_size);
}

}  // namespace framework
