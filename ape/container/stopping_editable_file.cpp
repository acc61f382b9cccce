/*
 * Passes writes through until the count of changes reaches the stop, where only a leading part is
 * written and the call fails.
 */
#include "ape/container/stopping_editable_file.h"

#include <algorithm>

namespace ape {

bool StoppingEditableFile::WriteAt(int64_t offset, const void* data, size_t bytes) {
  if (stopped_) return false;
  if (changes_++ != stopAt_) return file_->WriteAt(offset, data, bytes);
  stopped_ = true;
  const int64_t end = offset + static_cast<int64_t>(bytes);
  int64_t kept = offset;
  // A write of 10000 bytes at 4000 with keepPages_ 2 moves kept to 4096, then 8192, so 4192 bytes
  // are written.
  for (int i = 0; i < keepPages_ && kept < end; ++i) kept = std::min(end, (kept / kPage + 1) * kPage);
  if (kept > offset) file_->WriteAt(offset, data, static_cast<size_t>(kept - offset));
  return false;
}

}  // namespace ape
