// Win32 form of the editable file seam: names in the system code page,
// positioned ReadFile / WriteFile, SetEndOfFile, FlushFileBuffers,
// GetFileTime / SetFileTime. The editors' lock is LockFileEx on one byte
// far past any file's end, so that it keeps other editors out but no
// reader.
#include <windows.h>

#include <memory>
#include <string>

#include "ape/container/editable_file.h"
#include "ape/container/text_convert.h"
#include "ape/container/windows_error_text.h"

namespace ape {
namespace {
// Copied unit by unit because WideChar and wchar_t are distinct types. A null conversion result
// gives an empty name, which then fails to open.
std::wstring WideName(const char* name) {
  std::unique_ptr<WideChar[]> wide = AnsiToWide(name);
  std::wstring out;
  for (const WideChar* p = wide.get(); p != nullptr && *p != 0; ++p) out.push_back(static_cast<wchar_t>(*p));
  return out;
}

std::string SystemText(DWORD code) { return WindowsErrorText(code); }

// Moves the handle's single file position, which ReadAt, WriteAt and Truncate all share, so calls
// on one object must not overlap.
bool MoveTo(HANDLE h, int64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = offset;
  return SetFilePointerEx(h, distance, nullptr, FILE_BEGIN) != 0;
}

// Owns the handle from construction until the destructor closes it, which also ends a lock still
// held. Methods that fail through Failed keep the system's code in lastError_, and LastError turns
// it into text later.
class Win32EditableFile final : public EditableFile {
 public:
  // Times are taken at opening too, so RestoreTimes has something to give back when no lock was
  // obtained.
  explicit Win32EditableFile(HANDLE h) : h_(h) { haveTimes_ = GetFileTime(h_, nullptr, &accessed_, &written_) != 0; }
  ~Win32EditableFile() override { CloseHandle(h_); }

  LockResult TryLock() override {
    OVERLAPPED place {};
    // The two halves make offset 0x7FFFFFFFFFFFFFFF, the largest a signed 64-bit position can
    // hold.
    place.Offset = 0xFFFFFFFFu;
    place.OffsetHigh = 0x7FFFFFFFu;
    // Returns at once instead of waiting, so a caller that gets Busy decides whether to try again.
    if (LockFileEx(h_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &place)) {
      // The times to give back are those after the last editor.
      haveTimes_ = GetFileTime(h_, nullptr, &accessed_, &written_) != 0;
      return LockResult::Locked;
    }
    lastError_ = GetLastError();
    if (lastError_ == ERROR_LOCK_VIOLATION || lastError_ == ERROR_IO_PENDING) return LockResult::Busy;
    if (lastError_ == ERROR_NOT_SUPPORTED || lastError_ == ERROR_INVALID_FUNCTION) return LockResult::Unsupported;
    return LockResult::Failed;
  }

  int64_t Size() override {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h_, &size)) return Failed(-1);
    return size.QuadPart;
  }

  // Reaching the end of the file is a success with *got below bytes, so callers must check both.
  // After an error *got still counts what arrived before it.
  bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) override {
    *got = 0;
    if (!MoveTo(h_, offset)) return Failed(false);
    auto* p = static_cast<uint8_t*>(data);
    while (*got < bytes) {
      const size_t left = bytes - *got;
      // The system call takes a 32-bit count, so large requests go in steps of at most 1 GiB: 2.5
      // GiB takes steps of 1, 1 and 0.5.
      const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD n = 0;
      if (!ReadFile(h_, p + *got, chunk, &n, nullptr)) return Failed(false);
      if (n == 0) break;
      *got += n;
    }
    return true;
  }

  bool WriteAt(int64_t offset, const void* data, size_t bytes) override {
    if (!MoveTo(h_, offset)) return Failed(false);
    const auto* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < bytes) {
      const size_t left = bytes - done;
      const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
      DWORD n = 0;
      // A write that succeeds with 0 bytes counts as a failure, or the loop would never end.
      // Earlier steps stay written.
      if (!WriteFile(h_, p + done, chunk, &n, nullptr) || n == 0) return Failed(false);
      done += n;
    }
    return true;
  }

  bool Truncate(int64_t size) override {
    // SetEndOfFile sets the end at the current position, hence the move first; a size past the end
    // lengthens the file.
    if (!MoveTo(h_, size) || !SetEndOfFile(h_)) return Failed(false);
    return true;
  }

  bool Flush() override { return FlushFileBuffers(h_) != 0 || Failed(false); }

  bool RestoreTimes() override {
    if (!haveTimes_) {
      // No system call has failed here, so a code is set for Failed to pick up.
      SetLastError(ERROR_INVALID_FUNCTION);
      return Failed(false);
    }
    // The null leaves the creation time alone. Later writes would change the times again, so this
    // belongs after the last one.
    return SetFileTime(h_, nullptr, &accessed_, &written_) != 0 || Failed(false);
  }

  std::string LastError() const override { return SystemText(lastError_); }

 private:
  // Call it directly after the failing call, before another one can replace the thread's error
  // code. The value passes through, so one return statement does both.
  template <typename T>
  T Failed(T value) {
    lastError_ = GetLastError();
    return value;
  }

  HANDLE h_;
  FILETIME accessed_{}, written_{};
  bool haveTimes_ = false;
  DWORD lastError_ = 0;
};
}  // namespace

std::unique_ptr<EditableFile> OpenEditableFile(const char* name, std::string* error) {
  const std::wstring wide = WideName(name);
  // Checked before opening, because CreateFileW refuses a directory with a mere access error. A
  // failed query is let through, so that the open reports the reason.
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    *error = "not a regular file";
    return nullptr;
  }
  // Shared for writing too, so that a second editor can open the file and
  // wait for the lock; readers share it as well.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    *error = SystemText(GetLastError());
    return nullptr;
  }
  // A device name can open successfully without being a disk file. No object owns the handle yet,
  // so it is closed by hand.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    *error = "not a regular file";
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<Win32EditableFile>(h);
}

}  // namespace ape
