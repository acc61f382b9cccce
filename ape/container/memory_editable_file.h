/*
 * Lets code written for EditableFile work on a vector in memory, where locking, flushing and
 * giving back times succeed at once. Size asks the vector on each call, so a change the caller
 * makes to it shows at once.
 */
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ape/container/editable_file.h"

namespace ape {

// An EditableFile over bytes the caller keeps, for tests and fuzzing.
class MemoryEditableFile final : public EditableFile {
 public:
  explicit MemoryEditableFile(std::vector<uint8_t>* bytes) : bytes_(bytes) {}

  LockResult TryLock() override { return LockResult::Locked; }
  int64_t Size() override { return static_cast<int64_t>(bytes_->size()); }
  bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) override;
  bool WriteAt(int64_t offset, const void* data, size_t bytes) override;
  bool Truncate(int64_t size) override;
  bool Flush() override { return true; }
  bool RestoreTimes() override { return true; }
  std::string LastError() const override { return "no such place in memory"; }

 private:
  // Borrowed, not owned: the vector must outlive this object, and nothing here frees it.
  std::vector<uint8_t>* bytes_;
};

}  // namespace ape
