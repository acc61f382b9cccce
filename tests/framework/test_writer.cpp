// The file writer these tests hand the framework, as an application does:
// a file is written under NAME.part and renamed to NAME when committed, so
// that an output dropped before then leaves nothing behind.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/byte_stream.h"

namespace {

struct PartFile {
  std::FILE* file;
  std::string name;
};

void* Open(const char* name, char* why, int whySize) {
  const std::string part = std::string(name) + ".part";
  std::FILE* file = std::fopen(part.c_str(), "w+b");
  if (file == nullptr) {
    std::snprintf(why, size_t(whySize), "%s: cannot create: %s", name, std::strerror(errno));
    return nullptr;
  }
  return new PartFile{file, name};
}

int WriteAt(void* handle, int64_t offset, const void* data, int count) {
  auto* part = static_cast<PartFile*>(handle);
  if (std::fseek(part->file, long(offset), SEEK_SET) != 0) return -1;
  return std::fwrite(data, 1, size_t(count), part->file) == size_t(count) ? 0 : -1;
}

int Commit(void* handle) {
  auto* part = static_cast<PartFile*>(handle);
  const bool flushed = std::fclose(part->file) == 0;
  part->file = nullptr;
  return flushed && std::rename((part->name + ".part").c_str(), part->name.c_str()) == 0 ? 0 : -1;
}

void Close(void* handle) {
  auto* part = static_cast<PartFile*>(handle);
  if (part->file != nullptr) {
    std::fclose(part->file);
    std::remove((part->name + ".part").c_str());
  }
  delete part;
}

const FileWriter kWriter = {Open, WriteAt, Commit, Close};

}  // namespace

const FileWriter* TestFileWriter() { return &kWriter; }

// Handed over before any test runs.
const bool kWriterInstalled = (bio_set_file_writer(&kWriter), true);
