// POSIX forms of the output file seam: mkstemp siblings, rename to commit.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ape/encoder/output_file.h"

namespace ape {
namespace {
// A write may take fewer bytes than asked, so the loop moves on by what was taken and tries again;
// an interrupted call is simply repeated. After a false return, part of the data may already be in
// the file.
bool WriteAll(int fd, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const ssize_t n = ::write(fd, p, bytes);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

// The call fills in the X's in place, so path ends up holding the real name. Staying in the
// target's folder lets the later rename replace it in one step.
int CreateSibling(const char* name, std::string* path) {
  *path = std::string(name) + ".XXXXXX";
  return ::mkostemp(path->data(), O_CLOEXEC);
}

// An fd_ of -1 means closed, and an empty temp_ means there is no sibling left to remove. Commit
// and Discard both end in that state, so the destructor does nothing more after either.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(std::string target, std::string temp, int fd)
      : target_(std::move(target)), temp_(std::move(temp)), fd_(fd) {}
  ~PosixOutputFile() override { Discard(); }

  bool Write(const void* data, size_t bytes) override { return fd_ >= 0 && WriteAll(fd_, data, bytes); }

  bool Commit() override {
    if (fd_ < 0) return false;
    // Closing comes before the rename because close can still report a failed write, and then the
    // old target must stay.
    const bool closed = ::close(fd_) == 0;
    // Cleared even when close failed, so that Discard does not close a number that may since
    // belong to another file.
    fd_ = -1;
    if (!closed || ::rename(temp_.c_str(), target_.c_str()) != 0) {
      ::unlink(temp_.c_str());
      temp_.clear();
      return false;
    }
    temp_.clear();
    return true;
  }

  void Discard() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
  }

 private:
  std::string target_;
  std::string temp_;
  int fd_;
};

// Owns the descriptor. Writing and reading share one file offset, so Rewind has to come between
// the last Write and the first Read.
class PosixScratchFile final : public ScratchFile {
 public:
  explicit PosixScratchFile(int fd) : fd_(fd) {}
  ~PosixScratchFile() override { ::close(fd_); }
  bool Write(const void* data, size_t bytes) override { return WriteAll(fd_, data, bytes); }
  bool Rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0; }
  int64_t Read(void* data, size_t bytes) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  }

 private:
  int fd_;
};
}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  struct stat st {};
  const bool exists = ::stat(name, &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return nullptr;
  std::string temp;
  const int fd = CreateSibling(name, &temp);
  if (fd < 0) return nullptr;
  // mkstemp makes the file private; give it the mode a new file (or the
  // file it replaces) would have.
  mode_t mode;
  if (exists) {
    // Drops the file type bits and keeps the permission bits.
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so the old value is put back at once. A mask of 022
    // gives 0666 & ~022 = 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  return std::make_unique<PosixOutputFile>(name, std::move(temp), fd);
}

std::unique_ptr<ScratchFile> CreateScratchFile(const char* nearName) {
  if (nearName == nullptr || *nearName == '\0') return nullptr;
  std::string path;
  const int fd = CreateSibling(nearName, &path);
  if (fd < 0) return nullptr;
  ::unlink(path.c_str());  // nameless from now on
  return std::make_unique<PosixScratchFile>(fd);
}

}  // namespace ape
