#include "player/framework_setup.h"

#include <cstring>
#include <memory>
#include <string>

#include "ape/output/output_file.h"
#include "cue/track_address.h"
#include "framework/byte_stream.h"

namespace player {
namespace {

size_t AddressNameLength(const char* address) {
  const cue::TrackAddress parsed = cue::ParseTrackAddress(address);
  return parsed.hasTrack ? parsed.file.size() : std::strlen(address);
}

// The framework's outputs: a host that opens a stream for writing asked for
// that very file, so an existing regular file is replaced once the new one
// is complete; the stream seeks, so only a regular file will do.
void* OpenFile(const char* name, char* why, int whySize) {
  std::string error;
  std::unique_ptr<ape::OutputFile> file = ape::OpenOutput(name, ape::OutputPolicy{true, true}, &error);
  if (file == nullptr && why != nullptr && whySize > 0) {
    std::strncpy(why, error.c_str(), size_t(whySize) - 1);
    why[whySize - 1] = '\0';
  }
  return file.release();
}

int WriteAt(void* file, int64_t offset, const void* data, int count) {
  if (offset < 0 || count < 0) return -1;
  return static_cast<ape::OutputFile*>(file)->WriteAt(uint64_t(offset), data, size_t(count)) ? 0 : -1;
}

int Commit(void* file) { return static_cast<ape::OutputFile*>(file)->Commit() ? 0 : -1; }

void Close(void* file) { delete static_cast<ape::OutputFile*>(file); }

const FileWriter kOutputLayer = {OpenFile, WriteAt, Commit, Close};

}  // namespace

void SetUpFramework() {
  url_set_address_rule(AddressNameLength);
  bio_set_file_writer(&kOutputLayer);
}

}  // namespace player
