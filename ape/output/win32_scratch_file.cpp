// Win32 scratch files: a sibling deleted when its handle closes.
#include <windows.h>

#include "ape/output/scratch_file.h"
#include "ape/output/win32_output_internal.h"

namespace ape {
namespace {

// Owns the handle; closing it in the destructor also deletes the file, which was opened with
// FILE_FLAG_DELETE_ON_CLOSE. Write and Read share one file pointer, so Rewind has to come between
// writing the data and reading it back.
class Win32ScratchFile final : public ScratchFile {
 public:
  Win32ScratchFile(HANDLE h, std::string name) : h_(h), name_(std::move(name)) {}
  ~Win32ScratchFile() override { CloseHandle(h_); }

  bool Write(const void* data, size_t bytes) override {
    const auto* p = static_cast<const uint8_t*>(data);
    while (bytes > 0) {
      const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
      DWORD written = 0;
      if (!WriteFile(h_, p, chunk, &written, nullptr)) return Fail("cannot write", GetLastError());
      if (written == 0) return Fail("cannot write", ERROR_HANDLE_DISK_FULL);
      p += written;
      bytes -= written;
    }
    return true;
  }
  bool Rewind() override {
    LARGE_INTEGER start;
    start.QuadPart = 0;
    return SetFilePointerEx(h_, start, nullptr, FILE_BEGIN) || Fail("cannot read back", GetLastError());
  }
  // Returns the bytes read, 0 at the end of the file and -1 on failure. One call reads at most 1
  // GiB and may return less than asked, so callers have to go by the result.
  int64_t Read(void* data, size_t bytes) override {
    DWORD got = 0;
    const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    if (!ReadFile(h_, data, chunk, &got, nullptr)) {
      Fail("cannot read back", GetLastError());
      return -1;
    }
    return got;
  }
  const std::string& Error() const override { return error_; }

 private:
  bool Fail(const char* what, DWORD code) {
    error_ = output_detail::FailureLine(name_, what, code);
    return false;
  }

  HANDLE h_;
  // Used only in error messages; it is not the file's path.
  std::string name_;
  std::string error_;
};

}  // namespace

std::unique_ptr<ScratchFile> CreateScratchFile(const std::string& nearPath, const std::string& name,
                                               std::string* error) {
  std::wstring base = output_detail::Wide(nearPath);
  if (nearPath.empty()) {
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    // The path from GetTempPathW ends in a backslash, so the name is appended directly. Zero means
    // failure and a length above MAX_PATH means the buffer was too small; both fall back to the
    // current folder.
    base = (length > 0 && length <= MAX_PATH ? std::wstring(folder, length) : std::wstring(L".\\")) + L"apetool-scratch";
  }
  DWORD code = ERROR_FILE_EXISTS;
  // Only a name collision is retried, each time with a new number.
  for (int attempt = 0; attempt < 100 && code == ERROR_FILE_EXISTS; ++attempt) {
    const std::wstring temp = output_detail::TemporarySibling(base);
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h != INVALID_HANDLE_VALUE) return std::make_unique<Win32ScratchFile>(h, name);
    code = GetLastError();
  }
  *error = output_detail::FailureLine(name, "cannot create a scratch file", code);
  return nullptr;
}

}  // namespace ape
