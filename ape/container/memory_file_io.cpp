#include "ape/container/memory_file_io.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "ape/container/error_code.h"

namespace ape {
namespace {
constexpr int64_t kMaxAddressable = std::numeric_limits<int32_t>::max();
}

int32_t MemoryFileIo::Open(const WideChar*) { return -1; }

int32_t MemoryFileIo::Close() { return 0; }

int32_t MemoryFileIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  const int64_t size = static_cast<int64_t>(bytes_.size());
  int64_t end = std::min<int64_t>(position_ + count, size);
  const bool fails = failAt_ >= 0 && position_ <= failAt_ && end > failAt_;
  if (fails) end = failAt_;
  const int64_t available = std::max<int64_t>(0, end - position_);
  if (available > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(available));
  position_ += available;
  *bytesRead = static_cast<uint32_t>(available);
  return fails ? ErrorCode::ReadFailed : 0;
}

int32_t MemoryFileIo::Seek(int32_t distance, SeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = position_; break;
    case SeekOrigin::End: base = static_cast<int64_t>(bytes_.size()); break;
    default: return -1;
  }
  const int64_t target = base + distance;
  if (target < 0 || target > kMaxAddressable) return -1;
  position_ = target;
  return 0;
}

int32_t MemoryFileIo::GetPosition() {
  return position_ > kMaxAddressable ? -1 : static_cast<int32_t>(position_);
}

int32_t MemoryFileIo::GetSize() {
  const int64_t size = reportedSize_ >= 0 ? reportedSize_ : static_cast<int64_t>(bytes_.size());
  return size > kMaxAddressable ? -1 : static_cast<int32_t>(size);
}

int32_t MemoryFileIo::GetName(WideChar* buffer) {
  buffer[0] = 0;
  return 0;
}

}  // namespace ape
