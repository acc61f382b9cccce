// Win32 outputs: a named sibling moved over the target on Commit (with
// MOVEFILE_REPLACE_EXISTING only when replacing is allowed); character
// devices, pipes and standard output written in place.
#include <windows.h>

#include "ape/output/output_file.h"
#include "ape/output/win32_output_internal.h"

namespace ape {
namespace {
using output_detail::FailureLine;
using output_detail::Wide;

// Decides how an output is handled: a stream is opened and written in place, a regular or missing
// target goes through a temporary sibling and a move, and a directory is refused.
enum class Kind { kMissing, kRegular, kStream, kDirectory };

// Filled by Inspect. The defaults already describe a missing target, so Inspect returns early in
// that case with only the wide name set.
struct Target {
  std::wstring wide;
  Kind kind = Kind::kMissing;
  // info may be compared with an input only when this is true; a disk file whose details could not
  // be read counts as kRegular with this left false.
  bool identified = false;
  BY_HANDLE_FILE_INFORMATION info{};
};

std::string AlreadyExists(const std::string& path) { return path + " already exists; use -f to replace it"; }

std::string NeedsSeek(const std::string& path) {
  return path + ": cannot write: not a regular file, and this output needs to seek";
}

std::string SameAsInput(const std::string& path, const std::string& input) {
  return path + ": cannot write: it is the same file as the input " +
         (input == "-" ? std::string("(standard input)") : input);
}

// Only disk files pass: the volume and index numbers that Same compares mean nothing for a console
// or a pipe.
bool Identify(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) {
  return GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, info) != 0;
}

// Compares identity, not names, so two hard links or two spellings of one path count as the same
// file.
bool Same(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

// Access 0 asks for no reading or writing, only for a handle to query. Without
// FILE_FLAG_BACKUP_SEMANTICS a directory could not be opened here, and Inspect would report an
// error instead of kDirectory.
HANDLE OpenForQuery(const std::wstring& name) {
  return CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// An empty result means that the target could be classified, not that it exists: a missing file
// also returns "" and stays kMissing. The wide name is stored before the open because CheckFolder
// and OpenOutput need it for missing targets too.
std::string Inspect(const std::string& path, Target* t) {
  if (path.empty()) return FailureLine("(empty name)", "cannot write", ERROR_FILE_NOT_FOUND);
  t->wide = Wide(path);
  HANDLE h = OpenForQuery(t->wide);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return "";  // missing
    return FailureLine(path, "cannot write", code);
  }
  if (GetFileType(h) == FILE_TYPE_DISK) {
    t->identified = GetFileInformationByHandle(h, &t->info) != 0;
    t->kind = t->identified && (t->info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::kDirectory
                                                                                           : Kind::kRegular;
  } else {
    t->kind = Kind::kStream;
  }
  CloseHandle(h);
  return "";
}

// The folder must exist because the temporary is created beside the target. A name without a
// separator lies in the current folder and needs no check; one that ends in a separator, such as
// "out\", names no file and is refused.
std::string CheckFolder(const std::string& path, const Target& t) {
  const size_t slash = t.wide.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return "";
  if (slash + 1 == t.wide.size()) return FailureLine(path, "cannot create", ERROR_INVALID_NAME);
  // A separator at index 0 is kept, so "\a.wav" gives "\" and not an empty name; "x\y\a.wav" gives
  // "x\y".
  const std::wstring folder = t.wide.substr(0, slash == 0 ? 1 : slash);
  // "C:\a.wav" is cut to "C:", which Windows takes as the current folder of that drive, so asking
  // for its attributes would answer a different question.
  if (folder.size() == 2 && folder[1] == L':') return "";  // a drive's root
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return FailureLine(path, "cannot create", GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FailureLine(path, "cannot create", ERROR_PATH_NOT_FOUND);
  return "";
}

// Returns "" when the output may go ahead. Streams ignore replaceExisting, since writing to them
// replaces no file; for a regular file that test comes before the folder check.
std::string Refusal(const std::string& path, const OutputPolicy& policy, const Target& t) {
  switch (t.kind) {
    case Kind::kDirectory:
      return path + ": cannot write: " + std::strerror(EISDIR);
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

// False means that the input could not be identified, for example because it is a pipe on standard
// input or cannot be opened; the callers then treat it as a different file.
bool IdentifyInput(const std::string& input, BY_HANDLE_FILE_INFORMATION* info) {
  if (input == "-") return Identify(GetStdHandle(STD_INPUT_HANDLE), info);
  HANDLE h = OpenForQuery(Wide(input));
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = GetFileInformationByHandle(h, info) != 0;
  CloseHandle(h);
  return ok;
}

// WriteFile takes a 32-bit count, so larger blocks are split at 1 GiB: 2.5 GiB goes out as 1, 1
// and 0.5 GiB. A short write just continues from where it stopped. *code is set only on failure.
bool WriteAll(HANDLE h, const void* data, size_t bytes, DWORD* code) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    DWORD written = 0;
    if (!WriteFile(h, p, chunk, &written, nullptr)) {
      *code = GetLastError();
      return false;
    }
    // A call that succeeds without taking a byte would otherwise repeat forever, so it is reported
    // as a full disk.
    if (written == 0) {
      *code = ERROR_HANDLE_DISK_FULL;
      return false;
    }
    p += written;
    bytes -= written;
  }
  return true;
}

// Sequential and positioned access to one handle, shared by both kinds of output. The base class
// never closes h_: the derived classes do that in Commit and Discard, and set it to
// INVALID_HANDLE_VALUE to mark the output as finished.
class HandleOutput : public OutputFile {
 public:
  bool Write(const void* data, size_t bytes) override {
    // This initial value is what gets reported when the output was already committed or discarded
    // and WriteAll is not reached.
    DWORD code = ERROR_INVALID_HANDLE;
    if (h_ != INVALID_HANDLE_VALUE && WriteAll(h_, data, bytes, &code)) return true;
    return Fail("cannot write", code);
  }

  // Patches bytes already written, then returns the file pointer to where it stood, so that the
  // next Write carries on in sequence. The offset counts from base_: with base_ 100, offset 4
  // lands on byte 104 of the file.
  bool WriteAt(uint64_t offset, const void* data, size_t bytes) override {
    if (!CanSeek()) return Fail("cannot write", ERROR_INVALID_FUNCTION);
    LARGE_INTEGER zero{}, here{}, at{};
    at.QuadPart = static_cast<LONGLONG>(base_ + offset);
    DWORD code = ERROR_INVALID_HANDLE;
    // Moving by zero from the current position changes nothing but yields that position, which is
    // kept for the return below.
    if (!SetFilePointerEx(h_, zero, &here, FILE_CURRENT) || !SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) {
      return Fail("cannot write", GetLastError());
    }
    const bool ok = WriteAll(h_, data, bytes, &code);
    SetFilePointerEx(h_, here, nullptr, FILE_BEGIN);
    return ok || Fail("cannot write", code);
  }

  // Moves and restores the pointer as WriteAt does. The whole range must be there: reaching the
  // end of the file early is an error, and like a failed write it sets failed_, so a later Commit
  // does not succeed.
  bool ReadAt(uint64_t offset, void* data, size_t bytes) override {
    if (!CanSeek()) return Fail("cannot read back", ERROR_INVALID_FUNCTION);
    LARGE_INTEGER zero{}, here{}, at{};
    at.QuadPart = static_cast<LONGLONG>(base_ + offset);
    if (!SetFilePointerEx(h_, zero, &here, FILE_CURRENT) || !SetFilePointerEx(h_, at, nullptr, FILE_BEGIN)) {
      return Fail("cannot read back", GetLastError());
    }
    DWORD code = 0;
    auto* p = static_cast<uint8_t*>(data);
    while (bytes > 0 && code == 0) {
      const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
      DWORD read = 0;
      if (!ReadFile(h_, p, chunk, &read, nullptr)) {
        code = GetLastError();
      } else if (read == 0) {
        code = ERROR_HANDLE_EOF;
      }
      p += read;
      bytes -= read;
    }
    SetFilePointerEx(h_, here, nullptr, FILE_BEGIN);
    return code == 0 || Fail("cannot read back", code);
  }

  const std::string& Error() const override { return error_; }
  const std::string& ResolvedPath() const override { return path_; }

 protected:
  HandleOutput(std::string path, HANDLE h) : path_(std::move(path)), h_(h) {}

  // Returns false so that callers can report and leave in one expression. A later failure
  // overwrites the message, but failed_ is never cleared.
  bool Fail(const char* what, DWORD code) {
    error_ = FailureLine(path_, what, code);
    failed_ = true;
    return false;
  }

  // The name as the caller gave it, used in messages and as the resolved path; the temporary's
  // name does not appear here.
  std::string path_;
  std::string error_;
  HANDLE h_;
  // File position that offset 0 of WriteAt and ReadAt stands for; it differs from zero only when
  // standard output was already part way into a file.
  uint64_t base_ = 0;
  bool failed_ = false;
};

// Bytes go straight to their destination, so Discard cannot take them back; it only lets go of the
// handle.
class InPlaceOutput final : public HandleOutput {
 public:
  InPlaceOutput(std::string path, HANDLE h, bool owned, bool seekable, uint64_t base)
      : HandleOutput(std::move(path), h), owned_(owned), seekable_(seekable) {
    base_ = base;
  }
  ~InPlaceOutput() override { Discard(); }

  bool CanSeek() const override { return seekable_ && h_ != INVALID_HANDLE_VALUE; }
  // Reports success only if no earlier operation failed. A second call, or one after Discard,
  // returns false because the handle is gone.
  bool Commit() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    Discard();
    return !failed_;
  }
  void Discard() override {
    // Standard output is not owned and stays open for the process, yet h_ is dropped all the same,
    // so that later writes through this object fail.
    if (h_ != INVALID_HANDLE_VALUE && owned_) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  bool owned_;
  bool seekable_;
};

// Writes to the temporary and leaves the target alone until Commit moves the one over the other. A
// non-empty temp_ means that there is still a file to remove; a successful Commit and Discard both
// clear it, which makes the destructor's Discard harmless afterwards.
class ReplacingOutput final : public HandleOutput {
 public:
  ReplacingOutput(std::string path, std::wstring target, const OutputPolicy& policy, HANDLE h, std::wstring temp)
      : HandleOutput(std::move(path), h), target_(std::move(target)), policy_(policy), temp_(std::move(temp)) {
    // The temporary stays recorded until it has been moved or its deletion has been tried.
    slot_ = output_detail::RecordTemporary(temp_.c_str());
  }
  ~ReplacingOutput() override { Discard(); }

  bool CanSeek() const override { return h_ != INVALID_HANDLE_VALUE; }

  bool Commit() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    // After a failed write the temporary may be incomplete, so it is deleted and the existing
    // target is kept.
    if (failed_) {
      Discard();
      return false;
    }
    // Closed before the move, so that an error reported by the close can still prevent the
    // replacement.
    const bool closed = CloseHandle(h_) != 0;
    // Read at once, before another call can overwrite it; it matters only when the close failed.
    const DWORD closeError = GetLastError();
    h_ = INVALID_HANDLE_VALUE;
    if (!closed) {
      Fail("cannot write", closeError);
      Discard();
      return false;
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the target
    // exists by now, so a file that appeared meanwhile is kept.
    if (!MoveFileExW(temp_.c_str(), target_.c_str(), policy_.replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0)) {
      const DWORD code = GetLastError();
      // A target that appeared after the first check gets the same words as Refusal uses, which do
      // not have the form that Fail produces.
      if ((code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) && !policy_.replaceExisting) {
        error_ = AlreadyExists(path_);
        failed_ = true;
      } else {
        Fail("cannot replace", code);
      }
      Discard();
      return false;
    }
    output_detail::ForgetTemporary(slot_);
    // The name now belongs to no file of this object, so Discard must find nothing to delete.
    temp_.clear();
    return true;
  }

  // May be called repeatedly, and after Commit. The name is forgotten only after the deletion, so
  // the registry covers the file until then.
  void Discard() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    if (temp_.empty()) return;
    DeleteFileW(temp_.c_str());
    output_detail::ForgetTemporary(slot_);
    temp_.clear();
  }

 private:
  std::wstring target_;
  OutputPolicy policy_;
  std::wstring temp_;
  int slot_ = -1;
};

std::unique_ptr<OutputFile> OpenStandardOutput(const OutputPolicy& policy, std::string* error) {
  HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
  LARGE_INTEGER zero{}, here{};
  // Standard output redirected to a file can be seekable. Its current position becomes the base:
  // if the handle stands at byte 1000, WriteAt with offset 0 writes at 1000 and leaves what came
  // before untouched.
  const bool seekable = GetFileType(h) == FILE_TYPE_DISK && SetFilePointerEx(h, zero, &here, FILE_CURRENT);
  if (policy.needsSeek && !seekable) {
    *error = NeedsSeek("(standard output)");
    return nullptr;
  }
  return std::make_unique<InPlaceOutput>("(standard output)", h, false, seekable,
                                         seekable ? static_cast<uint64_t>(here.QuadPart) : 0);
}

}  // namespace

// Returns null with *error set on failure, and leaves *error alone on success. The target is not
// compared with the inputs here; CheckOutputTarget does that.
std::unique_ptr<OutputFile> OpenOutput(const std::string& path, const OutputPolicy& policy, std::string* error) {
  if (path == "-") return OpenStandardOutput(policy, error);
  Target target;
  std::string why = Inspect(path, &target);
  if (why.empty()) why = Refusal(path, policy, target);
  if (!why.empty()) {
    *error = why;
    return nullptr;
  }
  // Refusal has already turned away streams when seeking is needed, so the output can be created
  // as not seekable.
  if (target.kind == Kind::kStream) {
    HANDLE h = CreateFileW(target.wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *error = FailureLine(path, "cannot write", GetLastError());
      return nullptr;
    }
    return std::make_unique<InPlaceOutput>(path, h, true, false, 0);
  }
  // Starts as a name collision so that the loop is entered. Only a collision leads to another
  // attempt, with a new number from TemporarySibling; any other error ends the loop and is
  // reported.
  DWORD code = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
    std::wstring temp = output_detail::TemporarySibling(target.wide);
    // Shared for deletion, so that the clean-up can remove it while it is
    // being written.
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      return std::make_unique<ReplacingOutput>(path, target.wide, policy, h, std::move(temp));
    }
    code = GetLastError();
  }
  *error = FailureLine(path, "cannot create", code);
  return nullptr;
}

// Tells whether an output would be refused without opening it for writing; "" means it may go
// ahead. The comparison with the inputs comes before Refusal, so an output that is also an input
// is named as such even when replacing is allowed.
std::string CheckOutputTarget(const std::string& path, const OutputPolicy& policy,
                              const std::vector<std::string>& inputs) {
  if (path == "-") {
    BY_HANDLE_FILE_INFORMATION out{};
    HANDLE h = GetStdHandle(STD_OUTPUT_HANDLE);
    if (Identify(h, &out)) {
      for (const std::string& input : inputs) {
        BY_HANDLE_FILE_INFORMATION in{};
        if (IdentifyInput(input, &in) && Same(in, out)) return SameAsInput("(standard output)", input);
      }
    }
    if (policy.needsSeek && GetFileType(h) != FILE_TYPE_DISK) return NeedsSeek("(standard output)");
    return "";
  }
  Target target;
  const std::string why = Inspect(path, &target);
  if (!why.empty()) return why;
  // Missing targets and streams are never identified, so they skip the comparison.
  if (target.identified) {
    for (const std::string& input : inputs) {
      BY_HANDLE_FILE_INFORMATION in{};
      if (IdentifyInput(input, &in) && Same(in, target.info)) return SameAsInput(path, input);
    }
  }
  return Refusal(path, policy, target);
}

// "-" means standard input on either side. A name that cannot be identified makes the answer
// false, not an error.
bool IsSameFile(const std::string& a, const std::string& b) {
  BY_HANDLE_FILE_INFORMATION ia{}, ib{};
  return IdentifyInput(a, &ia) && IdentifyInput(b, &ib) && Same(ia, ib);
}

}  // namespace ape
