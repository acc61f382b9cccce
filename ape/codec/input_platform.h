#pragma once
// The platform seam of the jobs' inputs: what a named input is, why a file
// did not open, and the nameless temporary file a long pipe is kept in.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ape {

enum class InputKind { RegularFile, Folder, Stream };

// What `name` (as the command line gives it) is: a regular file, a folder,
// or anything else that is read as a stream (a FIFO, a device). "" or the
// system's reason it cannot be looked at ("No such file or directory").
std::string ProbeInputPath(const char* name, InputKind* kind);

// The system's reason the platform FileIo's last Open failed on this thread.
std::string LastOpenErrorText();

// A temporary file without a name (or removed when closed): written once
// from the start, then read at any offset, by several threads at once.
class SpillFile {
 public:
  virtual ~SpillFile() = default;
  virtual bool Append(const void* data, size_t bytes) = 0;
  // Bytes read (fewer only at the end), or -1.
  virtual int64_t ReadAt(int64_t offset, void* data, size_t bytes) = 0;
  // The system's reason for the last failure.
  virtual std::string Error() const = 0;
};

// nullptr with *error set when no temporary file can be made.
std::unique_ptr<SpillFile> CreateSpillFile(std::string* error);

}  // namespace ape
