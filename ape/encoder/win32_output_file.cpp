// Win32 forms of the output file seam: names in the system code page,
// temporary siblings, MoveFileExW to commit.
#include <windows.h>

#include <memory>
#include <string>

#include "ape/container/text_convert.h"
#include "ape/encoder/output_file.h"

namespace ape {
namespace {
// Copies the converted name unit by unit up to its terminator; a null conversion result gives an
// empty string.
std::wstring WideName(const char* name) {
  std::unique_ptr<WideChar[]> wide = AnsiToWide(name);
  std::wstring out;
  for (const WideChar* p = wide.get(); p != nullptr && *p != 0; ++p) out.push_back(static_cast<wchar_t>(*p));
  return out;
}

// Creates a new file beside the target: for a.ape in process 1234 the first try is
// a.ape.1234-0.tmp. CREATE_NEW never opens an existing file, so a taken name moves on to the next
// number, while another error ends the search at once. The path of the last try stays in *path
// even on failure.
HANDLE CreateSibling(const std::wstring& target, DWORD flags, std::wstring* path) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    *path = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt) + L".tmp";
    HANDLE h = CreateFileW(path->c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr);
    if (h != INVALID_HANDLE_VALUE) return h;
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

bool WriteAll(HANDLE h, const void* data, size_t bytes) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (bytes > 0) {
    // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB: 2.5 GiB
    // takes pieces of 1, 1 and 0.5.
    const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    DWORD written = 0;
    // A successful call that wrote nothing must also fail, or the loop would never end.
    if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
    p += written;
    bytes -= written;
  }
  return true;
}

// Owns the handle and the temporary file. An invalid h_ means closed and an empty temp_ means
// nothing left to delete, so Discard can run again from the destructor after Commit.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(std::wstring target, std::wstring temp, HANDLE h)
      : target_(std::move(target)), temp_(std::move(temp)), h_(h) {}
  ~Win32OutputFile() override { Discard(); }
  bool Write(const void* data, size_t bytes) override {
    return h_ != INVALID_HANDLE_VALUE && WriteAll(h_, data, bytes);
  }
  bool Commit() override {
    if (h_ == INVALID_HANDLE_VALUE) return false;
    // The handle was opened without sharing, so it must be closed before the file can be renamed.
    const bool closed = CloseHandle(h_) != 0;
    h_ = INVALID_HANDLE_VALUE;
    if (!closed || !MoveFileExW(temp_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING)) {
      DeleteFileW(temp_.c_str());
      temp_.clear();
      return false;
    }
    temp_.clear();
    return true;
  }
  void Discard() override {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
    if (!temp_.empty()) DeleteFileW(temp_.c_str());
    temp_.clear();
  }

 private:
  std::wstring target_;
  std::wstring temp_;
  HANDLE h_;
};

class Win32ScratchFile final : public ScratchFile {
 public:
  explicit Win32ScratchFile(HANDLE h) : h_(h) {}
  ~Win32ScratchFile() override { CloseHandle(h_); }
  bool Write(const void* data, size_t bytes) override { return WriteAll(h_, data, bytes); }
  // SetFilePointer returns the new position, so 0 is success here.
  bool Rewind() override { return SetFilePointer(h_, 0, nullptr, FILE_BEGIN) == 0; }
  int64_t Read(void* data, size_t bytes) override {
    DWORD got = 0;
    const DWORD chunk = bytes > 0x40000000u ? 0x40000000u : static_cast<DWORD>(bytes);
    // Gives -1 on failure and 0 at the end of the file; a request above 1 GiB is cut short, so
    // callers must go by the returned count.
    if (!ReadFile(h_, data, chunk, &got, nullptr)) return -1;
    return got;
  }

 private:
  HANDLE h_;
};
}  // namespace

std::unique_ptr<OutputFile> CreateOutputFile(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  const std::wstring target = WideName(name);
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
  std::wstring temp;
  HANDLE h = CreateSibling(target, FILE_ATTRIBUTE_NORMAL, &temp);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32OutputFile>(target, std::move(temp), h);
}

std::unique_ptr<ScratchFile> CreateScratchFile(const char* nearName) {
  if (nearName == nullptr || *nearName == '\0') return nullptr;
  std::wstring path;
  // The system deletes the file when its handle closes, so the path need not be kept.
  HANDLE h = CreateSibling(WideName(nearName), FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, &path);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  return std::make_unique<Win32ScratchFile>(h);
}

}  // namespace ape
