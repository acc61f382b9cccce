// POSIX outputs: a nameless temporary (O_TMPFILE) linked into place where
// the system has one, a named hidden sibling elsewhere; devices, FIFOs and
// standard output written in place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ape/output/output_file.h"
#include "ape/output/posix_output_internal.h"

namespace ape {
namespace {
using output_detail::FailureLine;
using output_detail::FolderOf;
using output_detail::NameOf;

// Resolves an output path to one of two writers. OpenOutput follows the links (Inspect), turns
// away what the policy forbids (Refusal), then returns an InPlaceOutput for a stream or standard
// output, or a ReplacingOutput for a file. The latter gathers its content in a temporary, and the
// target changes only in Commit; destroying it without Commit drops the temporary. A failed write,
// or a failed read back, is remembered, and Commit then returns false. CheckOutputTarget makes the
// same kind of checks without opening anything, and also compares the target with the inputs.
std::atomic<bool> g_nameless{true};

// kStream is whatever exists and is neither a regular file nor a folder.
enum class Kind { kMissing, kRegular, kStream, kDirectory };

struct Target {
  std::string resolved;  // symbolic links followed
  Kind kind = Kind::kMissing;
  // Filled by stat only when the target exists, so it means nothing for kMissing.
  struct stat st {};
};

std::string AlreadyExists(const std::string& path) { return path + " already exists; use -f to replace it"; }

std::string NeedsSeek(const std::string& path) {
  return path + ": cannot write: not a regular file, and this output needs to seek";
}

std::string SameAsInput(const std::string& path, const std::string& input) {
  return path + ": cannot write: it is the same file as the input " +
         (input == "-" ? std::string("(standard input)") : input);
}

// The path the content goes to: symbolic links followed one by one, so
// that a dangling link names the file to create.
bool FollowLinks(const std::string& path, std::string* out, int* err) {
  // A relative link is read from the folder of the link itself: "/a/link" holding "b/c" leads to
  // "/a/b/c". A path that lstat cannot reach also ends the walk with success; the stat in Inspect
  // then reports why.
  std::string current = path;
  // The hop limit ends a cycle of links, which would otherwise loop for ever; it is reported as
  // ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      *out = current;
      return true;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    // readlink cuts a long target short without an error, so a completely filled buffer is treated
    // as too long.
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) {
      *err = n < 0 ? errno : ENAMETOOLONG;
      return false;
    }
    target.resize(static_cast<size_t>(n));
    current = target[0] == '/' ? target : FolderOf(current) + "/" + target;
  }
  *err = ELOOP;
  return false;
}

// Returns an empty string when the target could be classified, else the line to show. Only ENOENT
// counts as missing: other errors, such as a folder on the way that may not be searched, are
// refusals. For a dangling link, `resolved` is the name the link points to.
std::string Inspect(const std::string& path, Target* t) {
  if (path.empty()) return "(empty name): cannot write: " + std::string(std::strerror(ENOENT));
  int err = 0;
  if (!FollowLinks(path, &t->resolved, &err)) return FailureLine(path, "cannot write", err);
  if (::stat(t->resolved.c_str(), &t->st) != 0) {
    if (errno != ENOENT) return FailureLine(path, "cannot write", errno);
    t->kind = Kind::kMissing;
  } else if (S_ISDIR(t->st.st_mode)) {
    t->kind = Kind::kDirectory;
  } else {
    t->kind = S_ISREG(t->st.st_mode) ? Kind::kRegular : Kind::kStream;
  }
  return "";
}

// A temporary sibling needs a folder to write into.
std::string CheckFolder(const std::string& path, const Target& t) {
  // A path ending in a slash has no last component to create.
  if (NameOf(t.resolved).empty()) return FailureLine(path, "cannot create", EISDIR);
  const std::string folder = FolderOf(t.resolved);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return FailureLine(path, "cannot create", errno);
  if (!S_ISDIR(st.st_mode)) return FailureLine(path, "cannot create", ENOTDIR);
  // Adding or renaming an entry takes write and search permission on the folder; the permissions
  // of the target file itself are not asked for.
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return FailureLine(path, "cannot create", errno);
  return "";
}

// An empty string means the output may go ahead. Streams skip the folder check because they get no
// temporary sibling.
std::string Refusal(const std::string& path, const OutputPolicy& policy, const Target& t) {
  switch (t.kind) {
    case Kind::kDirectory:
      return FailureLine(path, "cannot write", EISDIR);
    case Kind::kStream:
      return policy.needsSeek ? NeedsSeek(path) : "";
    case Kind::kRegular:
      if (!policy.replaceExisting) return AlreadyExists(path);
      return CheckFolder(path, t);
    case Kind::kMissing:
      return CheckFolder(path, t);
  }
  return "";
}

// Device and inode together identify a file, so hard links and different spellings of a path
// compare equal.
bool Same(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Standard input counts only when it is a regular file; a pipe or terminal gives false and so
// matches no output.
bool StatInput(const std::string& input, struct stat* st) {
  if (input == "-") return ::fstat(STDIN_FILENO, st) == 0 && S_ISREG(st->st_mode);
  return ::stat(input.c_str(), st) == 0;
}

// Whether this process holds the file open: an input that a module opened
// by a name the caller never saw (the audio file of a CUE sheet).
bool OpenInThisProcess(const struct stat& file) {
#if defined(__linux__)
  DIR* fds = ::opendir("/proc/self/fd");
  if (fds == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    // Skips "." and "..", which are not numbers, and the descriptor that opendir itself holds.
    if (end == entry->d_name || *end != '\0' || fd == ::dirfd(fds)) continue;
    struct stat st {};
    if (::fstat(static_cast<int>(fd), &st) == 0 && Same(st, file)) {
      found = true;
      break;
    }
  }
  ::closedir(fds);
  return found;
#else
  (void)file;
  return false;
#endif
}

// Append mode rules seeking out because Linux then lets pwrite add at the end whatever the offset.
// *position is where earlier writers left off, and becomes base_ of the output.
bool StdoutSeekable(off_t* position) {
  struct stat st {};
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || (flags & O_APPEND) != 0) {
    return false;
  }
  *position = ::lseek(STDOUT_FILENO, 0, SEEK_CUR);
  return *position >= 0;
}

// What every output does with its descriptor.
class FdOutput : public OutputFile {
 public:
  // Continues after short writes and interrupted calls until all the bytes are out. A write that
  // returns 0 is reported as EIO, so the loop cannot spin without progress. After Commit or
  // Discard the descriptor is -1 and even an empty write fails with EBADF.
  bool Write(const void* data, size_t bytes) override {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0 && fd_ >= 0) {
      const ssize_t n = ::write(fd_, p, bytes);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot write", n < 0 ? errno : EIO);
      p += n;
      bytes -= static_cast<size_t>(n);
    }
    return fd_ >= 0 || Fail("cannot write", EBADF);
  }

  // Offsets count from the start of the output, not of the file: if 100 bytes were already in
  // standard output, offset 4 lands at byte 104. pwrite leaves the file position alone, so a later
  // Write carries on where the last one stopped.
  bool WriteAt(uint64_t offset, const void* data, size_t bytes) override {
    if (!CanSeek()) return Fail("cannot write", ESPIPE);
    const auto* p = static_cast<const uint8_t*>(data);
    uint64_t at = base_ + offset;
    while (bytes > 0) {
      const ssize_t n = ::pwrite(fd_, p, bytes, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot write", n < 0 ? errno : EIO);
      p += n;
      at += static_cast<uint64_t>(n);
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

  // All or nothing: reaching the end of the file before `bytes` are read is a failure (EIO), not a
  // short count. Like a failed write, it makes Commit return false.
  bool ReadAt(uint64_t offset, void* data, size_t bytes) override {
    if (!CanSeek()) return Fail("cannot read back", ESPIPE);
    auto* p = static_cast<uint8_t*>(data);
    uint64_t at = base_ + offset;
    while (bytes > 0) {
      const ssize_t n = ::pread(fd_, p, bytes, static_cast<off_t>(at));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Fail("cannot read back", n < 0 ? errno : EIO);
      p += n;
      at += static_cast<uint64_t>(n);
      bytes -= static_cast<size_t>(n);
    }
    return true;
  }

  const std::string& Error() const override { return error_; }
  const std::string& ResolvedPath() const override { return resolved_; }

 protected:
  FdOutput(std::string path, std::string resolved, int fd)
      : path_(std::move(path)), resolved_(std::move(resolved)), fd_(fd) {}

  // Returns false so that callers can return its result directly. failed_ is not reset afterwards,
  // so a later successful write does not make the output valid again.
  bool Fail(const char* what, int err) {
    error_ = FailureLine(path_, what, err);
    failed_ = true;
    return false;
  }

  std::string path_;
  std::string resolved_;
  std::string error_;
  int fd_;
  uint64_t base_ = 0;  // where the output starts in the file
  bool failed_ = false;
};

// A device, FIFO or socket, or standard output: written where it is.
class InPlaceOutput final : public FdOutput {
 public:
  InPlaceOutput(std::string path, std::string resolved, int fd, bool owned, bool seekable, uint64_t base)
      : FdOutput(std::move(path), std::move(resolved), fd), owned_(owned), seekable_(seekable) {
    base_ = base;
  }
  ~InPlaceOutput() override { Discard(); }

  bool CanSeek() const override { return seekable_ && fd_ >= 0; }

  // Closes an owned descriptor even after a failure; standard output stays open. A close error is
  // reported only if nothing failed before, which keeps the first error as the message.
  bool Commit() override {
    if (fd_ < 0) return false;
    const bool closed = !owned_ || ::close(fd_) == 0;
    const int err = errno;
    fd_ = -1;
    if (!closed && !failed_) return Fail("cannot write", err);
    return !failed_;
  }

  // Bytes already written to the stream cannot be taken back; this only lets go of the descriptor.
  void Discard() override {
    if (fd_ >= 0 && owned_) ::close(fd_);
    fd_ = -1;
  }

 private:
  bool owned_;
  bool seekable_;
};

// A file that takes the target's place on Commit. The content is written
// into a nameless file (linked into place on Commit) or, where there is
// none, into a named hidden sibling recorded for the signal clean-up.
class ReplacingOutput final : public FdOutput {
 public:
  ReplacingOutput(std::string path, const Target& target, const OutputPolicy& policy, int fd, std::string temp)
      : FdOutput(std::move(path), target.resolved, fd),
        targetExisted_(target.kind != Kind::kMissing),
        policy_(policy),
        temp_(std::move(temp)) {
    // The slot may be -1 when the registry has no room for the path; ForgetTemporary ignores that
    // value.
    if (!temp_.empty()) slot_ = output_detail::RecordTemporary(temp_.c_str());
  }
  ~ReplacingOutput() override { Discard(); }

  bool CanSeek() const override { return fd_ >= 0; }

  bool Commit() override {
    if (fd_ < 0) return false;
    if (failed_) {
      Discard();
      return false;
    }
    return temp_.empty() ? CommitNameless() : CommitNamed();
  }

  void Discard() override {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    DropTemporary();
  }

 private:
  // A target that was missing (or must not be replaced) gets the new file
  // by a link, which fails when a file of that name exists by then.
  bool TakesFreshName() const { return !targetExisted_ || !policy_.replaceExisting; }

  // The nameless file is reached through its /proc/self/fd entry, which is a symbolic link, hence
  // AT_SYMLINK_FOLLOW: without it linkat would try to link the /proc entry itself. The descriptor
  // must stay open until a name exists, since closing it would free the content.
  bool CommitNameless() {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    if (TakesFreshName()) {
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, resolved_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        ::close(fd_);
        fd_ = -1;
        return true;
      }
      const int err = errno;
      // A file that appeared since opening is no obstacle when replacing is allowed: EEXIST then
      // goes on to the rename below.
      if (err != EEXIST || !policy_.replaceExisting) {
        if (err == EEXIST) {
          error_ = AlreadyExists(path_);
        } else {
          Fail("cannot create", err);
        }
        Discard();
        return false;
      }
    }
    // Replacing: the file gets a name beside the target, then takes the
    // target's place in one rename.
    for (int attempt = 0; temp_.empty(); ++attempt) {
      std::string name = output_detail::TemporarySibling(resolved_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        temp_ = std::move(name);
        // Recorded only after the link succeeds, since until then the name might belong to
        // somebody else's file, which the signal handler would delete.
        slot_ = output_detail::RecordTemporary(temp_.c_str());
      } else if (errno != EEXIST || attempt == 100) {
        Fail("cannot create", errno);
        Discard();
        return false;
      }
    }
    ::close(fd_);
    fd_ = -1;
    return RenameOverTarget();
  }

  bool CommitNamed() {
    // Closed before the target is touched, because close can still report a write error.
    const bool closed = ::close(fd_) == 0;
    const int closeError = errno;
    fd_ = -1;
    if (!closed) {
      Fail("cannot write", closeError);
      DropTemporary();
      return false;
    }
    if (TakesFreshName()) {
      // On success the content has two names, and dropping the temporary one leaves the target.
      if (::link(temp_.c_str(), resolved_.c_str()) == 0) {
        DropTemporary();
        return true;
      }
      const int err = errno;
      struct stat st {};
      // The error code alone may not tell: a system that refuses links can say so even when the
      // name is taken, so the name is looked up as well.
      const bool exists = err == EEXIST || ::lstat(resolved_.c_str(), &st) == 0;
      if (exists && !policy_.replaceExisting) {
        error_ = AlreadyExists(path_);
        DropTemporary();
        return false;
      }
      // A file system without hard links: the name was free just now.
      if (!exists && err != EPERM && err != EOPNOTSUPP && err != ENOSYS && err != EMLINK) {
        Fail("cannot create", err);
        DropTemporary();
        return false;
      }
    }
    return RenameOverTarget();
  }

  bool RenameOverTarget() {
    struct stat now {};
    // The target may have changed since it was inspected, and rename would put a regular file in
    // the place of a device or FIFO. A missing target is fine.
    if (::stat(resolved_.c_str(), &now) == 0 && !S_ISREG(now.st_mode)) {
      error_ = S_ISDIR(now.st_mode) ? FailureLine(path_, "cannot write", EISDIR) : NeedsSeek(path_);
      DropTemporary();
      return false;
    }
    if (::rename(temp_.c_str(), resolved_.c_str()) != 0) {
      Fail("cannot replace", errno);
      DropTemporary();
      return false;
    }
    // The temporary name is gone after the rename; clearing temp_ keeps the destructor from
    // unlinking it.
    output_detail::ForgetTemporary(slot_);
    slot_ = -1;
    temp_.clear();
    return true;
  }

  // Does nothing without a named temporary, so it can be called repeatedly. The unlink comes
  // before the slot is freed, so that a signal in between still finds the path.
  void DropTemporary() {
    if (temp_.empty()) return;
    ::unlink(temp_.c_str());
    output_detail::ForgetTemporary(slot_);
    slot_ = -1;
    temp_.clear();
  }

  bool targetExisted_;
  OutputPolicy policy_;
  std::string temp_;  // the named temporary, if any
  int slot_ = -1;
};

// The descriptor of a new, empty file for the target's place: nameless
// where possible, else a named sibling (*temp). The file gets the mode of
// the file it replaces.
int CreateTemporary(const Target& target, std::string* temp) {
  const bool replacing = target.kind == Kind::kRegular;
  // A replacement starts at 0600, so others cannot open it before it has its final owner and mode.
  const mode_t mode = replacing ? 0600 : 0666;  // a new file: 0666 less the umask
  int fd = -1;
#if defined(O_TMPFILE)
  // Without /proc a nameless file could not be linked into place on Commit, so a named one is used
  // from the start.
  if (g_nameless.load() && ::access("/proc/self/fd", X_OK) == 0) {
    fd = ::open(FolderOf(target.resolved).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  }
#endif
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    *temp = output_detail::TemporarySibling(target.resolved);
    fd = ::open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) temp->clear();
    // Only a name collision is worth another try. errno stays as open left it, for OpenOutput to
    // report.
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd >= 0 && replacing) {
    // The owner first: a change of owner clears the set-id bits.
    if (::fchown(fd, target.st.st_uid, target.st.st_gid) != 0) {
      // Not ours to give away: the new file stays the writer's.
    }
    ::fchmod(fd, target.st.st_mode & 07777);
  }
  return fd;
}

std::unique_ptr<OutputFile> OpenStandardOutput(const OutputPolicy& policy, std::string* error) {
  off_t position = 0;
  const bool seekable = StdoutSeekable(&position);
  if (policy.needsSeek && !seekable) {
    *error = NeedsSeek("(standard output)");
    return nullptr;
  }
  return std::make_unique<InPlaceOutput>("(standard output)", "-", STDOUT_FILENO, false, seekable,
                                         static_cast<uint64_t>(position));
}

}  // namespace

namespace output_detail {
void SetNamelessTemporaries(bool enabled) { g_nameless.store(enabled); }
}  // namespace output_detail

std::unique_ptr<OutputFile> OpenOutput(const std::string& path, const OutputPolicy& policy, std::string* error) {
  if (path == "-") return OpenStandardOutput(policy, error);
  Target target;
  std::string why = Inspect(path, &target);
  if (why.empty()) why = Refusal(path, policy, target);
  // Replacing a file that is open here is refused even when the policy allows replacement.
  if (why.empty() && target.kind == Kind::kRegular && OpenInThisProcess(target.st)) {
    why = path + ": cannot write: it is open as an input";
  }
  if (!why.empty()) {
    *error = why;
    return nullptr;
  }
  if (target.kind == Kind::kStream) {
    // Opened as it is: no O_CREAT, no O_TRUNC. A FIFO waits for its reader.
    int fd;
    // Opening a FIFO can block until a reader comes, and a signal may interrupt the wait.
    do {
      fd = ::open(target.resolved.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      *error = FailureLine(path, "cannot write", errno);
      return nullptr;
    }
    // Checks the opened descriptor, since the path may name something else by now; a regular file
    // must not be overwritten in place.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      ::close(fd);
      *error = path + ": cannot write: it changed while being opened";
      return nullptr;
    }
    return std::make_unique<InPlaceOutput>(path, target.resolved, fd, true, false, 0);
  }
  std::string temp;
  const int fd = CreateTemporary(target, &temp);
  if (fd < 0) {
    *error = FailureLine(path, "cannot create", errno);
    return nullptr;
  }
  return std::make_unique<ReplacingOutput>(path, target, policy, fd, std::move(temp));
}

// Returns an empty string when the output may go ahead. Inputs are compared before Refusal, so
// naming an input as the output gives that message rather than "already exists", and -f does not
// get past it.
std::string CheckOutputTarget(const std::string& path, const OutputPolicy& policy,
                              const std::vector<std::string>& inputs) {
  if (path == "-") {
    struct stat out {};
    if (::fstat(STDOUT_FILENO, &out) == 0 && S_ISREG(out.st_mode)) {
      for (const std::string& input : inputs) {
        struct stat in {};
        if (StatInput(input, &in) && Same(in, out)) return SameAsInput("(standard output)", input);
      }
    }
    off_t position = 0;
    if (policy.needsSeek && !StdoutSeekable(&position)) return NeedsSeek("(standard output)");
    return "";
  }
  Target target;
  const std::string why = Inspect(path, &target);
  if (!why.empty()) return why;
  if (target.kind != Kind::kMissing) {
    for (const std::string& input : inputs) {
      struct stat in {};
      if (StatInput(input, &in) && Same(in, target.st)) return SameAsInput(path, input);
    }
  }
  return Refusal(path, policy, target);
}

// False when either file cannot be examined, so two equal names of a missing file are not the same
// file.
bool IsSameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return StatInput(a, &sa) && StatInput(b, &sb) && Same(sa, sb);
}

}  // namespace ape
