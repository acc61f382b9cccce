#pragma once
// A nameless scratch file for data that waits before it reaches an output
// (the encoder's frames wait for the header that precedes them). It lives
// in the output's folder, so on the output's file system and within its
// free space (an output that is no file: in the temporary folder), and is
// gone when destroyed or when the process ends.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ape {

class ScratchFile {
 public:
  virtual ~ScratchFile() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  // Starts reading from the beginning.
  virtual bool Rewind() = 0;
  // Bytes read, 0 at the end, -1 on failure.
  virtual int64_t Read(void* data, size_t bytes) = 0;
  // The last failure as one line: "NAME: cannot write: REASON".
  virtual const std::string& Error() const = 0;
};

// A scratch file in the folder of `nearPath` (an empty nearPath: in the
// system's temporary folder, for an output that is no file, such as a
// pipe), named `name` in its messages (the output it serves, as the user
// gave it); nullptr with *error set ("NAME: cannot create a scratch file:
// REASON") when it cannot be made.
std::unique_ptr<ScratchFile> CreateScratchFile(const std::string& nearPath, const std::string& name,
                                               std::string* error);

}  // namespace ape
