#include "ape/container/posix_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "ape/container/error_code.h"

namespace ape {
namespace {
// Length of a wide name, or kMaxPath when it does not end within the buffer
// size (the caller refuses such names).
size_t BoundedLength(const WideChar* name) {
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxPath) && name[n] != 0) ++n;
  return n;
}

// File names go to the system as UTF-8; surrogate pairs are combined and a
// lone surrogate becomes U+FFFD.
std::string NameToUtf8(const WideChar* name, size_t length) {
  std::string out;
  for (size_t i = 0; i < length; ++i) {
    uint32_t c = name[i];
    // The length test guards the look at the next unit. The pair D83D DE00 gives 0x10000 + (0x3D
    // << 10) + 0x200 = 0x1F600, and the extra step of i skips the second half.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && name[i + 1] >= 0xDC00 && name[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00u);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 becomes C3 A9: the upper bits go into the lead byte, the low six into the
      // continuation byte.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Needed because a read-only open of a directory succeeds on POSIX, so the fall-back in Open would
// otherwise accept one.
bool IsDirectory(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

FileIo* CreatePlatformFileIo() { return new PosixFileIo(); }

PosixFileIo::PosixFileIo() = default;

// The qualified call names this class's Close outright, without virtual dispatch during
// destruction.
PosixFileIo::~PosixFileIo() { PosixFileIo::Close(); }

bool PosixFileIo::StoreName(const WideChar* name) {
  const size_t length = BoundedLength(name);
  if (length >= static_cast<size_t>(kMaxPath)) return false;
  // The extra unit is the terminator, which GetName and Delete depend on to find the end.
  std::memcpy(name_, name, (length + 1) * sizeof(WideChar));
  return true;
}

int32_t PosixFileIo::Open(const WideChar* name) {
  Close();
  if (name == nullptr) return -1;
  const size_t length = BoundedLength(name);
  if (length == 0 || length >= static_cast<size_t>(kMaxPath)) return -1;
  const std::string path = NameToUtf8(name, length);
  // An input is only read: opened read-only, so that a FIFO is never held
  // open for writing by its own reader (whose reads would then wait for
  // ever) and nothing named here can be written. O_NONBLOCK keeps the open
  // of a FIFO without a writer from waiting; reads block as usual.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return -1;
  if (IsDirectory(fd)) {
    ::close(fd);
    errno = EISDIR;
    return -1;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  fd_ = fd;
  StoreName(name);
  return 0;
}

int32_t PosixFileIo::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  return 0;
}

int32_t PosixFileIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t total = 0;
  bool failed = false;
  // One read call may return fewer bytes than asked before the end of the file, so only a return
  // of 0 counts as the end.
  while (total < count) {
    const ssize_t got = ::read(fd_, out + total, count - total);
    if (got < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    if (got == 0) break;  // end of file
    total += static_cast<uint32_t>(got);
  }
  // Set on failure too, so the caller learns how many bytes arrived before the error.
  if (bytesRead != nullptr) *bytesRead = total;
  return failed ? ErrorCode::ReadFailed : 0;
}

static_assert(sizeof(off_t) == 8, "file positions must be 64-bit (_FILE_OFFSET_BITS=64 on 32-bit systems)");

int32_t PosixFileIo::Seek(int64_t distance, SeekOrigin origin) {
  if (fd_ < 0) return -1;
  int64_t base = 0;
  if (origin == SeekOrigin::Current) {
    base = ::lseek(fd_, 0, SEEK_CUR);
  } else if (origin == SeekOrigin::End) {
    struct stat st;
    base = fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
  } else if (origin != SeekOrigin::Begin) {
    return -1;
  }
  if (base < 0) return -1;
  // The sum is checked before it is formed: a distance near the limits of
  // 64 bits must not overflow.
  if (distance < -base || (distance > 0 && base > INT64_MAX - distance)) return -1;
  return ::lseek(fd_, static_cast<off_t>(base + distance), SEEK_SET) < 0 ? -1 : 0;
}

int64_t PosixFileIo::GetPosition() {
  if (fd_ < 0) return -1;
  const off_t position = ::lseek(fd_, 0, SEEK_CUR);
  return position < 0 ? -1 : static_cast<int64_t>(position);
}

int64_t PosixFileIo::GetSize() {
  struct stat st;
  if (fd_ < 0 || fstat(fd_, &st) != 0 || st.st_size < 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

int32_t PosixFileIo::GetName(WideChar* buffer) {
  std::memcpy(buffer, name_, (BoundedLength(name_) + 1) * sizeof(WideChar));
  return 0;
}

}  // namespace ape
