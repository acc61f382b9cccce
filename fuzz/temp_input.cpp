/*
 * Puts input bytes into named files inside one mkdtemp folder per process; a function-local static
 * owns the folder, so the first call creates it and normal process exit deletes it with its
 * contents.
 */
#include "temp_input.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace fuzz {
namespace {

struct Folder {
  std::string path;
  Folder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != 0 ? base : "/tmp") + "/apefuzz.XXXXXX";
    // mkdtemp replaces the X's in place, so the path is taken from the buffer only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
};

}  // namespace

const std::string& TempFolder() {
  static Folder folder;
  return folder.path;
}

std::string WriteTempFile(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = TempFolder() + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // With size 0 the fwrite is skipped, and an empty file results.
  if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size)) {
    std::perror(path.c_str());
    std::abort();
  }
  std::fclose(f);
  return path;
}

}  // namespace fuzz
