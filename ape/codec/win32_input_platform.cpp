// Windows: the attributes of an input, and a temporary file in the user's
// temporary folder that the system deletes when it is closed.
#include <windows.h>

#include <mutex>
#include <string>

#include "ape/codec/input_platform.h"
#include "ape/container/text_convert.h"
#include "ape/container/windows_error_text.h"

namespace ape {
namespace {

std::string SystemText(DWORD code) { return WindowsErrorText(code); }

// Temporary storage that is appended to and read back at chosen offsets. It owns the handle, and
// since the file was opened with delete-on-close, destroying the object also removes the file.
class Win32SpillFile final : public SpillFile {
 public:
  explicit Win32SpillFile(HANDLE handle) : handle_(handle) {}
  ~Win32SpillFile() override { CloseHandle(handle_); }

  bool Append(const void* data, size_t bytes) override {
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
      // The system call takes a 32-bit count, so larger blocks go out in steps of 1 GiB.
      const DWORD step = bytes > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes);
      // The offset is passed explicitly, split into two 32-bit halves. An append thus lands at the
      // end of the written data even after ReadAt has moved the handle's position.
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(written_ & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(written_ >> 32);
      DWORD done = 0;
      if (!WriteFile(handle_, p, step, &done, &at) || done == 0) {
        error_ = SystemText(GetLastError());
        return false;
      }
      // A write may take fewer bytes than asked; the loop carries on with the rest.
      p += done;
      bytes -= done;
      written_ += done;
    }
    return true;
  }

  // Returns the number of bytes read, which is less than asked only at the end of the file, or -1
  // on an error, with the reason kept for Error().
  int64_t ReadAt(int64_t offset, void* data, size_t bytes) override {
    // Reads at an offset move the handle's own position: one at a time.
    std::lock_guard<std::mutex> lock(mutex_);
    size_t done = 0;
    while (done < bytes) {
      const uint64_t at64 = static_cast<uint64_t>(offset) + done;
      OVERLAPPED at = {};
      at.Offset = static_cast<DWORD>(at64 & 0xFFFFFFFFu);
      at.OffsetHigh = static_cast<DWORD>(at64 >> 32);
      const size_t left = bytes - done;
      DWORD got = 0;
      if (!ReadFile(handle_, static_cast<char*>(data) + done, left > (1u << 30) ? (1u << 30) : static_cast<DWORD>(left),
                    &got, &at)) {
        // With an explicit offset, reading at or past the end is reported as this error instead of
        // as a successful read of 0 bytes. Both forms end the loop normally.
        if (GetLastError() == ERROR_HANDLE_EOF) break;
        error_ = SystemText(GetLastError());
        return -1;
      }
      if (got == 0) break;
      done += got;
    }
    return static_cast<int64_t>(done);
  }

  std::string Error() const override { return error_; }

 private:
  HANDLE handle_;
  uint64_t written_ = 0;
  std::mutex mutex_;
  std::string error_;
};

}  // namespace

// Sets kind and returns an empty string, or returns the system's reason and leaves kind untouched.
std::string ProbeInputPath(const char* name, InputKind* kind) {
  std::unique_ptr<WideChar[]> wide = AnsiToWide(name);
  const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(wide.get()));
  if (attributes == INVALID_FILE_ATTRIBUTES) return SystemText(GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *kind = InputKind::Folder;
    return "";
  }
  // Devices and named pipes have no size to seek in: read them as streams.
  HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(wide.get()), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *kind = InputKind::RegularFile;
  if (handle != INVALID_HANDLE_VALUE) {
    // The handle was opened with no access rights, which is enough to ask for its type. If that
    // open fails, the kind stays RegularFile and the error is left to whoever opens the input for
    // reading.
    if (GetFileType(handle) != FILE_TYPE_DISK) *kind = InputKind::Stream;
    CloseHandle(handle);
  }
  return "";
}

// Must be called right after the failed open, since other system calls can replace the last error.
std::string LastOpenErrorText() { return SystemText(GetLastError()); }

std::unique_ptr<SpillFile> CreateSpillFile(std::string* error) {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
  wchar_t name[MAX_PATH + 1];
  // A length above MAX_PATH means the path did not fit and folder was not filled. The name
  // function, given 0, picks a unique name and creates an empty file under it.
  if (length == 0 || length > MAX_PATH || GetTempFileNameW(folder, L"ape", 0, name) == 0) {
    *error = "the temporary folder: " + SystemText(GetLastError());
    return nullptr;
  }
  // CREATE_ALWAYS reopens the empty file just made, and a share mode of 0 keeps others from
  // opening it meanwhile.
  HANDLE handle = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    *error = "a temporary file: " + SystemText(GetLastError());
    // The empty file already exists, and without an open handle delete-on-close cannot remove it.
    DeleteFileW(name);
    return nullptr;
  }
  return std::make_unique<Win32SpillFile>(handle);
}

}  // namespace ape
