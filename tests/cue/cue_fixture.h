#pragma once
// Sheets as small text files in a per-test directory.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace cue_test {

class SheetDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ = std::filesystem::temp_directory_path() / ("cue_test_" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  // The test's folder, and the process's folder above it once empty.
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
    std::filesystem::remove(dir_.parent_path(), ignored);
  }

  // Writes `text` byte for byte and returns the file's path.
  std::string Write(const std::string& name, const std::string& text) {
    std::filesystem::path path = dir_ / name;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return path.string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// A sheet of `tracks` tracks, track k starting at k minutes, with a FILE
// line of the given name and type.
inline std::string SheetOfTracks(int tracks, const std::string& file = "\"album.ape\" APE") {
  std::string text = "FILE " + file + "\n";
  char line[64];
  for (int k = 0; k < tracks; ++k) {
    std::snprintf(line, sizeof line, "TRACK %02d AUDIO\n  INDEX 01 %02d:00:00\n", k + 1, k);
    text += line;
  }
  return text;
}

}  // namespace cue_test
