// POSIX form of the editable file seam: pread, pwrite, ftruncate, fsync,
// futimens; the editors' lock is a lock of the open file (fcntl's, or
// flock where the system has no such lock), which closing the file
// releases.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "ape/container/editable_file.h"

namespace ape {
namespace {
// Owns the descriptor and closes it on destruction. Failing calls keep errno through Failed or
// LockFailure for LastError to put into words; a Busy lock keeps nothing, and a later success does
// not clear an older error. TryLock belongs before the first change, because taking the lock also
// refreshes the times that RestoreTimes gives back.
class PosixEditableFile final : public EditableFile {
 public:
  PosixEditableFile(int fd, const struct stat& opened) : fd_(fd), opened_(opened) {}
  ~PosixEditableFile() override { ::close(fd_); }

  LockResult TryLock() override {
#ifdef F_OFD_SETLK
    // The zeros matter: a start and length of 0 cover the whole file however far it grows, and
    // locks of open files require l_pid to be 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    while (::fcntl(fd_, F_OFD_SETLK, &lock) != 0) {
      if (errno == EINTR) continue;
      // POSIX lets a system report a conflicting lock with either of these.
      if (errno == EAGAIN || errno == EACCES) return LockResult::Busy;
      if (errno != EINVAL) return LockFailure();
      return TryFlock();  // a kernel without locks of open files
    }
    return Locked();
#else
    return TryFlock();
#endif
  }

  int64_t Size() override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Failed(-1);
    return static_cast<int64_t>(st.st_size);
  }

  // Reaching the end of the file is a success with fewer bytes, so callers must look at *got: 32
  // bytes asked for at offset 90 of a 100-byte file give true and 10.
  bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) override {
    *got = 0;
    auto* p = static_cast<uint8_t*>(data);
    while (*got < bytes) {
      const ssize_t n = ::pread(fd_, p + *got, bytes - *got, static_cast<off_t>(offset + static_cast<int64_t>(*got)));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return Failed(false);
      if (n == 0) break;
      *got += static_cast<size_t>(n);
    }
    return true;
  }

  // A write may be taken in pieces, so the loop goes on from what is done. On failure the first
  // pieces can already be in the file, and the caller is not told how many.
  bool WriteAt(int64_t offset, const void* data, size_t bytes) override {
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::pwrite(fd_, p + done, bytes - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed(false);
      done += static_cast<size_t>(n);
    }
    return true;
  }

  bool Truncate(int64_t size) override {
    while (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      if (errno != EINTR) return Failed(false);
    }
    return true;
  }

  bool Flush() override { return ::fsync(fd_) == 0 || Failed(false); }

  bool RestoreTimes() override {
    // futimens takes the access time first, then the modification time. A write made after this
    // call would move the modification time again, so this comes after the last change.
    const struct timespec times[2] = {opened_.st_atim, opened_.st_mtim};
    return ::futimens(fd_, times) == 0 || Failed(false);
  }

  std::string LastError() const override { return std::strerror(lastErrno_); }

 private:
  LockResult TryFlock() {
    // LOCK_NB makes a lock held elsewhere return at once instead of waiting for its holder.
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      if (errno == EWOULDBLOCK) return LockResult::Busy;
      return LockFailure();
    }
    return Locked();
  }

  // The times to give back are those after the last editor.
  LockResult Locked() {
    ::fstat(fd_, &opened_);
    return LockResult::Locked;
  }

  LockResult LockFailure() {
    lastErrno_ = errno;
    // Errors that mean locks are not to be had here are kept apart from real failures, so the
    // caller can tell the two cases.
    return errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOTSUP ? LockResult::Unsupported : LockResult::Failed;
  }

  // Records errno and hands back the caller's failure value, so it must run before another system
  // call can change errno.
  template <typename T>
  T Failed(T value) {
    lastErrno_ = errno;
    return value;
  }

  int fd_;
  struct stat opened_;
  int lastErrno_ = 0;
};
}  // namespace

std::unique_ptr<EditableFile> OpenEditableFile(const char* name, std::string* error) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const int fd = ::open(name, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *error = "not a regular file";
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  // From here the object owns fd, and its destructor closes it.
  return std::make_unique<PosixEditableFile>(fd, st);
}

}  // namespace ape
