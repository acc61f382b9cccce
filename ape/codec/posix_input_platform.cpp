// POSIX: stat for the kind of an input, an unlinked temporary file in
// $TMPDIR (or /tmp) read with pread.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ape/codec/input_platform.h"

namespace ape {
namespace {

// Owns the descriptor and closes it; as the file has no name by then, closing also frees its
// storage.
class PosixSpillFile final : public SpillFile {
 public:
  explicit PosixSpillFile(int fd) : fd_(fd) {}
  ~PosixSpillFile() override { ::close(fd_); }

  bool Append(const void* data, size_t bytes) override {
    const auto* p = static_cast<const char*>(data);
    // write may take fewer bytes than asked or be interrupted by a signal, so the loop goes on
    // from where the last call stopped.
    while (bytes > 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        error_ = n < 0 ? std::strerror(errno) : "nothing written";
        return false;
      }
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

  // pread leaves the file offset alone, so reads can alternate with Append, which writes at that
  // offset. A result shorter than asked means the end of the file was reached.
  int64_t ReadAt(int64_t offset, void* data, size_t bytes) override {
    size_t done = 0;
    while (done < bytes) {
      const ssize_t n = ::pread(fd_, static_cast<char*>(data) + done, bytes - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        error_ = std::strerror(errno);
        return -1;
      }
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    return static_cast<int64_t>(done);
  }

  std::string Error() const override { return error_; }

 private:
  int fd_;
  std::string error_;
};

}  // namespace

// *kind is set only on success. Whatever is neither a regular file nor a folder, such as a pipe or
// a device, counts as a stream.
std::string ProbeInputPath(const char* name, InputKind* kind) {
  struct stat st {};
  if (::stat(name, &st) != 0) return std::strerror(errno);
  *kind = S_ISREG(st.st_mode) ? InputKind::RegularFile : S_ISDIR(st.st_mode) ? InputKind::Folder : InputKind::Stream;
  return "";
}

// Reads errno, so it has to be called before another library call can change it.
std::string LastOpenErrorText() { return std::strerror(errno); }

std::unique_ptr<SpillFile> CreateSpillFile(std::string* error) {
  const char* folder = std::getenv("TMPDIR");
  std::string path = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/apetool-input-XXXXXX";
  // mkostemp writes the chosen name over the X's in path, which unlink then needs. O_CLOEXEC keeps
  // the descriptor out of programs started by exec.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    *error = path.substr(0, path.rfind('/')) + ": " + std::strerror(errno);
    return nullptr;
  }
  // Nameless from here on: nothing is left behind however the process ends.
  ::unlink(path.c_str());
  return std::make_unique<PosixSpillFile>(fd);
}

}  // namespace ape
