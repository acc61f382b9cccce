#pragma once
// Temporary folders and names for the Windows tests.
#include <filesystem>
#include <string>

namespace wintest {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // The UTF-16 name of a file in the folder.
  std::u16string Name(const std::wstring& leaf) const;

 private:
  std::filesystem::path path_;
};

// Writes bytes to a file through the C runtime.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The folder of the running test program, where the built DLLs are.
std::filesystem::path ProgramFolder();

// `wide` in the system ANSI code page, or "" when the code page cannot
// represent it exactly.
std::string ToAnsi(const std::wstring& wide);

}  // namespace wintest
