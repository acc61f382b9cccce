#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ape {

// The platform seam for changing a file in place: its tag is rewritten at
// its end while everything before stays where it is. Names are the
// platform's narrow file names (the system code page on Windows, the bytes
// the file system takes elsewhere); links are followed.
class EditableFile {
 public:
  enum class LockResult {
    Locked,       // this file is ours until it is closed
    Busy,         // another editor holds it
    Unsupported,  // the file system keeps no locks: editing goes on without one
    Failed        // see LastError
  };

  virtual ~EditableFile() = default;
  // Takes the advisory lock that editors of one file share, without
  // waiting. Readers are not kept out. Closing the file releases it.
  virtual LockResult TryLock() = 0;
  // -1 on failure.
  virtual int64_t Size() = 0;
  // Reads up to `bytes` at `offset`; *got is what arrived (less at the end).
  virtual bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) = 0;
  // Writes all of `bytes` at `offset`.
  virtual bool WriteAt(int64_t offset, const void* data, size_t bytes) = 0;
  // The file ends at `size`.
  virtual bool Truncate(int64_t size) = 0;
  // What was written reaches the disk.
  virtual bool Flush() = 0;
  // Gives the file back the access and modification times it had when it
  // was opened (or locked, when it was); called after the last write.
  virtual bool RestoreTimes() = 0;
  // The system's reason for the last failure.
  virtual std::string LastError() const = 0;
};

// Opens an existing regular file for reading and writing; null with the
// reason in *error when it is missing, not a regular file (a folder, a
// device, a pipe) or may not be written.
std::unique_ptr<EditableFile> OpenEditableFile(const char* name, std::string* error);

}  // namespace ape
