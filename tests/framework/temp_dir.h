/*
 * Gives each test a private directory under the system's temporary path, named after the suite,
 * the test and the process id, and deletes the tree with the object. Two free functions read a
 * file back whole and make predictable content to compare.
 */
#pragma once
// A scratch directory per test, removed afterwards.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempDir {
 public:
  TempDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("fw-") + info->test_suite_name() + "-" + info->name();
    // Parameterized tests have slashes in their names, which would otherwise become nested
    // directories.
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }

  std::string File(const std::string& name) const { return (path_ / name).string(); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    std::string file = File(name);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return file;
  }

 private:
  std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadAll(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Bytes whose value tells their offset apart over long distances.
inline std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  // The i / 251 term breaks the 256-byte period: offset 0 gives 0, offset 256 gives 1.
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i * 7 + i / 251) % 256);
  return bytes;
}
