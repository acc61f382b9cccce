#pragma once
#include <cstdint>
#include <vector>

#include "ape/container/file_io.h"
#include "ape/container/wide_char.h"

namespace ape {

// FileIo over bytes in memory, for tests and fuzzing. It is open from
// construction; Open of a name is refused (there is no file system behind
// it) and it has no name. Refused seeks (before byte 0) return -1 and leave
// the position unchanged; seeks past the end are allowed, and reads there
// deliver nothing.
class MemoryFileIo : public FileIo {
 public:
  MemoryFileIo() = default;
  explicit MemoryFileIo(std::vector<uint8_t> bytes)
      : bytes_(std::move(bytes)), size_(static_cast<int64_t>(bytes_.size())) {}

  int32_t Open(const WideChar* name) override;
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, SeekOrigin origin) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  int32_t GetName(WideChar* buffer) override;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Adds bytes at the end, as another writer of the file would.
  // Not after Extend.
  void Append(const std::vector<uint8_t>& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    size_ = static_cast<int64_t>(bytes_.size());
  }
  // Makes every read that covers byte `offset` deliver only the bytes before
  // it and fail with ReadFailed, as a bad sector would; reads elsewhere
  // succeed. A negative offset ends this.
  void FailReadsOver(int64_t offset) { failAt_ = offset; }
  // Size reported by GetSize instead of the real one: -1 for a size that
  // cannot be read, kRealSize for the real one again.
  static constexpr int64_t kRealSize = INT64_MIN;
  void ReportSize(int64_t size) { reportedSize_ = size; }
  // Makes the file `size` bytes long, ending in `tail`, with zeros between
  // the bytes at its start and the tail (none are held for them): the paths
  // of files past 4 GiB with little memory.
  void Extend(int64_t size, std::vector<uint8_t> tail);

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int64_t failAt_ = -1;
  int64_t reportedSize_ = kRealSize;
  int64_t size_ = 0;  // the file's length: the bytes, the gap and the tail
  std::vector<uint8_t> tail_;
};

}  // namespace ape
