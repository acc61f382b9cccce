#pragma once
#include <cstdint>

#include "ape/container/ape_file_info.h"
#include "ape/container/file_io.h"

namespace ape {

// Finds the start of the APE data and parses its header, in either layout,
// into an ApeFileInfo. Works on a FileIo it does not own and leaves the file
// position where parsing ended.
class ApeHeaderReader {
 public:
  // Why the last Analyze failed, for messages; None after a success.
  enum class Failure {
    None,
    NoIo,           // no FileIo or no record
    UnknownSize,    // the file's size cannot be read
    NotApe,         // no "MAC " magic where one is looked for
    Truncated,      // a header, seek table or stored WAV header runs past the end
    Implausible,    // counts or sizes that no real file has
    OutOfMemory,    // a table could not be allocated
  };

  explicit ApeHeaderReader(FileIo* io) : io_(io) {}

  // 0 on success; -1 when the data is not recognised, is cut short, holds
  // absurd values or a table cannot be allocated; ErrorCode::InvalidParameter
  // without a FileIo or a record.
  int32_t Analyze(ApeFileInfo* info);

  // Byte offset of the "MAC " magic, or -1. Skips a leading ID3v2 tag, the
  // zero bytes after it, and up to 1 MiB of junk.
  int32_t FindStart();

  Failure LastFailure() const { return failure_; }
  // A short English description of LastFailure().
  const char* LastFailureText() const;

  // The largest values the reader accepts; anything above cannot come from a
  // real file and would make later allocations or products overflow.
  static constexpr int32_t kMaxChannels = 32;
  static constexpr int32_t kMaxBitsPerSample = 32;

 private:
  int32_t AnalyzeCurrent(ApeFileInfo* info, int64_t fileSize);
  int32_t AnalyzeLegacy(ApeFileInfo* info, int64_t fileSize);
  int32_t Fail(Failure failure);
  // Checks the stream values common to both layouts and fills the derived
  // values; -1 (with the failure set) for values that cannot be real.
  int32_t Derive(ApeFileInfo* info, int64_t fileSize);
  // Bytes between the current position and the end of a file of fileSize.
  int64_t Remaining(int64_t fileSize);
  // Reads the seek table's `elements` stored entries into the record as
  // 64-bit frame offsets; false with the failure set.
  bool ReadSeekTable(ApeFileInfo* info, uint32_t elements);
  // Reads exactly `count` bytes; false on a short or failed read.
  bool ReadExact(void* buffer, uint32_t count);

  FileIo* io_;
  Failure failure_ = Failure::None;
};

}  // namespace ape
