#include "ape/container/file_prefix_io.h"

#include "ape/container/error_code.h"

namespace ape {

int32_t FilePrefixIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  *bytesRead = 0;
  const int32_t position = io_->GetPosition();
  if (position < 0) return ErrorCode::ReadFailed;
  const int64_t left = int64_t{size_} - position;
  if (left <= 0) return 0;
  if (int64_t{count} > left) count = static_cast<uint32_t>(left);
  return io_->Read(buffer, count, bytesRead);
}

int32_t FilePrefixIo::Seek(int32_t distance, SeekOrigin origin) {
  if (origin != SeekOrigin::End) return io_->Seek(distance, origin);
  const int64_t target = int64_t{size_} + distance;
  if (target < 0 || target > size_) return -1;
  return io_->Seek(static_cast<int32_t>(target), SeekOrigin::Begin);
}

}  // namespace ape
