#pragma once
#include <cstdint>
#include <vector>

#include "ape/container/file_io.h"
#include "ape/container/wide_char.h"

namespace ape {

// FileIo over bytes in memory, for tests and fuzzing. It is open from
// construction; Open of a name is refused (there is no file system behind
// it) and it has no name. Refused seeks (before byte 0 or beyond what
// 32 bits address) return -1 and leave the position unchanged.
class MemoryFileIo : public FileIo {
 public:
  MemoryFileIo() = default;
  explicit MemoryFileIo(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  int32_t Open(const WideChar* name) override;
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int32_t distance, SeekOrigin origin) override;
  int32_t GetPosition() override;
  int32_t GetSize() override;
  int32_t GetName(WideChar* buffer) override;

  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  // Adds bytes at the end, as another writer of the file would.
  void Append(const std::vector<uint8_t>& bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  // Makes every read that covers byte `offset` deliver only the bytes before
  // it and fail with ReadFailed, as a bad sector would; reads elsewhere
  // succeed. A negative offset ends this.
  void FailReadsOver(int64_t offset) { failAt_ = offset; }
  // Size reported by GetSize instead of the real one (negative: real size).
  void ReportSize(int64_t size) { reportedSize_ = size; }

 private:
  std::vector<uint8_t> bytes_;
  int64_t position_ = 0;
  int64_t failAt_ = -1;
  int64_t reportedSize_ = -1;
};

}  // namespace ape
