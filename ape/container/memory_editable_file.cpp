/*
 * Serves positioned reads and writes from a byte vector owned by the caller, keeping no position
 * between calls. Negative offsets and sizes are refused before the vector is touched.
 */
#include "ape/container/memory_editable_file.h"

#include <cstring>

namespace ape {

bool MemoryEditableFile::ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) {
  *got = 0;
  if (offset < 0) return false;
  // Starting at or past the end succeeds with a count of 0, so the end shows in the count.
  if (static_cast<uint64_t>(offset) >= bytes_->size()) return true;
  // With 10 bytes held, a read of 5 at offset 8 yields 2.
  const size_t left = bytes_->size() - static_cast<size_t>(offset);
  *got = bytes < left ? bytes : left;
  if (*got > 0) std::memcpy(data, bytes_->data() + offset, *got);
  return true;
}

bool MemoryEditableFile::WriteAt(int64_t offset, const void* data, size_t bytes) {
  if (offset < 0) return false;
  const auto end = static_cast<size_t>(offset) + bytes;
  if (end > bytes_->size()) bytes_->resize(end, 0);  // a gap reads as zeros, as in a file
  if (bytes > 0) std::memcpy(bytes_->data() + offset, data, bytes);
  return true;
}

bool MemoryEditableFile::Truncate(int64_t size) {
  if (size < 0) return false;
  bytes_->resize(static_cast<size_t>(size), 0);
  return true;
}

}  // namespace ape
