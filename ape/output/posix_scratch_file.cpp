// POSIX scratch files: nameless from the start (O_TMPFILE), or a named
// sibling unlinked as soon as it is open.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "ape/output/posix_output_internal.h"
#include "ape/output/scratch_file.h"

namespace ape {
namespace {

// Keeps data in a file without a name, so closing the descriptor is all the clean-up it needs.
// CreateScratchFile opens it and hands the descriptor to the object, which closes it when
// destroyed. Writing and reading share one file position: write everything, call Rewind, then read
// until 0.
class PosixScratchFile final : public ScratchFile {
 public:
  PosixScratchFile(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  ~PosixScratchFile() override { ::close(fd_); }

  bool Write(const void* data, size_t bytes) override {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot write", n < 0 ? errno : EIO);
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }
  bool Rewind() override { return ::lseek(fd_, 0, SEEK_SET) == 0 || Fail("cannot read back", errno); }
  // May return fewer bytes than asked for; only 0 means the end.
  int64_t Read(void* data, size_t bytes) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) Fail("cannot read back", errno);
      return n;
    }
  }
  const std::string& Error() const override { return error_; }

 private:
  bool Fail(const char* what, int err) {
    error_ = output_detail::FailureLine(name_, what, err);
    return false;
  }

  int fd_;
  std::string name_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ScratchFile> CreateScratchFile(const std::string& givenNearPath, const std::string& name,
                                               std::string* error) {
  std::string nearPath = givenNearPath;
  if (nearPath.empty()) {
    const char* folder = std::getenv("TMPDIR");
    // Only the folder and the stem of the temporary name come from this path; no file of exactly
    // this name is made.
    nearPath = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") + "/apetool-scratch";
  }
  int fd = -1;
#if defined(O_TMPFILE)
  fd = ::open(output_detail::FolderOf(nearPath).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
  // Runs only when no nameless file could be opened. O_EXCL makes a taken name fail with EEXIST,
  // which leads to another name; other errors end the loop.
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    const std::string temp = output_detail::TemporarySibling(nearPath);
    fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The open descriptor keeps the content alive after the name is removed.
    if (fd >= 0) ::unlink(temp.c_str());  // nameless from now on
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    *error = output_detail::FailureLine(name, "cannot create a scratch file", errno);
    return nullptr;
  }
  return std::make_unique<PosixScratchFile>(fd, name);
}

}  // namespace ape
