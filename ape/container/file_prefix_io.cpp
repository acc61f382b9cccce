/*
 * Ends reads at size_ and measures seeks from the end there, while the wrapped FileIo holds the
 * only position.
 */
#include "ape/container/file_prefix_io.h"

#include "ape/container/error_code.h"

namespace ape {

int32_t FilePrefixIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  const int64_t position = io_->GetPosition();
  if (position < 0) return ErrorCode::ReadFailed;
  const int64_t left = size_ - position;
  // Begin and Current seeks are not held to size_, so the position may lie past it; that reads as
  // the end.
  if (left <= 0) return 0;
  if (int64_t{count} > left) count = static_cast<uint32_t>(left);
  return io_->Read(buffer, count, bytesRead);
}

int32_t FilePrefixIo::Seek(int64_t distance, SeekOrigin origin) {
  if (origin != SeekOrigin::End) return io_->Seek(distance, origin);
  if (distance > 0 || distance < -size_) return -1;
  return io_->Seek(size_ + distance, SeekOrigin::Begin);
}

}  // namespace ape
