/*
 * Gives tests a scratch folder tied to the lifetime of an object, plus helpers that write files,
 * find the running executable and convert names. TempFolder creates its folder in the constructor
 * and deletes it with its contents in the destructor; the free functions keep no state. System
 * calls that fail raise std::runtime_error, except during cleanup, which ignores errors, and in
 * ToAnsi, which answers with an empty string.
 */
#include "windows_env.h"

#include <windows.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace wintest {

TempFolder::TempFolder() {
  static int serial = 0;
  wchar_t base[MAX_PATH + 1] = {};
  if (GetTempPathW(MAX_PATH, base) == 0) throw std::runtime_error("GetTempPathW failed");
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // The process id keeps parallel test programs apart, and the counter keeps folders of one
    // process apart. A name that already exists makes CreateDirectoryW fail, and the next number
    // is tried.
    std::filesystem::path candidate = std::filesystem::path(base) /
        (L"apewin_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(++serial));
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempFolder::~TempFolder() {
  // With an error code, remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::u16string TempFolder::Name(const std::wstring& leaf) const {
  const std::wstring full = (path_ / leaf).wstring();
  // wchar_t is 16 bits wide on Windows, so each unit copies over unchanged, surrogates included.
  return std::u16string(full.begin(), full.end());
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::filesystem::path ProgramFolder() {
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result equal to the buffer size means the path was cut short, so it counts as a failure too.
  if (n == 0 || n >= buffer.size()) throw std::runtime_error("GetModuleFileNameW failed");
  return std::filesystem::path(std::wstring(buffer.data(), n)).parent_path();
}

std::string ToAnsi(const std::wstring& wide) {
  BOOL lossy = FALSE;
  // The length -1 makes the count include the terminating null: L"abc" gives 4 in a single-byte
  // code page, and the resize below leaves 3.
  const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, nullptr, 0, nullptr,
                                    &lossy);
  if (n <= 0 || lossy) return "";
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), -1, out.data(), n, nullptr, &lossy);
  out.resize(static_cast<size_t>(n - 1));
  return lossy ? "" : out;
}

}  // namespace wintest
