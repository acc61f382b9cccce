/*
 * Acts as a seekable file made of a byte vector and one 64-bit position, which reads and writes
 * advance and truncation cuts at. The position may lie past the end: a read there yields nothing,
 * and a write fills the gap with zeros. A planted failing offset affects reads only, and a
 * substitute size affects GetSize only, so seeks from the end still use the real size.
 */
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
  // With failAt_ at 100, a read of 50 from 80 delivers 20 bytes and fails. The next one starts at
  // 100, delivers none and fails again, until a seek moves past the byte.
  const bool fails = failAt_ >= 0 && position_ <= failAt_ && end > failAt_;
  if (fails) end = failAt_;
  // Negative before clamping when a seek left the position past the end.
  const int64_t available = std::max<int64_t>(0, end - position_);
  if (available > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(available));
  position_ += available;
  *bytesRead = static_cast<uint32_t>(available);
  return fails ? ErrorCode::ReadFailed : 0;
}

int32_t MemoryFileIo::Write(const void* buffer, uint32_t count, uint32_t* bytesWritten) {
  const int64_t end = position_ + count;
  // Tested before anything changes, so a refused write keeps both bytes and position.
  if (end > kMaxAddressable) {
    *bytesWritten = 0;
    return ErrorCode::WriteFailed;
  }
  if (static_cast<size_t>(end) > bytes_.size()) bytes_.resize(static_cast<size_t>(end));
  if (count > 0) std::memcpy(bytes_.data() + position_, buffer, count);
  position_ = end;
  *bytesWritten = count;
  return 0;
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

int32_t MemoryFileIo::Create(const WideChar* name) {
  if (name == nullptr) return -1;
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxPath) && name[n] != 0) ++n;
  // Refused before the old bytes are cleared.
  if (n >= static_cast<size_t>(kMaxPath)) return -1;
  std::memcpy(name_, name, (n + 1) * sizeof(WideChar));
  bytes_.clear();
  position_ = 0;
  return 0;
}

int32_t MemoryFileIo::Delete() {
  bytes_.clear();
  position_ = 0;
  return 0;
}

int32_t MemoryFileIo::Truncate() {
  // Only shortens; a position past the end leaves the size alone.
  if (static_cast<size_t>(position_) < bytes_.size()) bytes_.resize(static_cast<size_t>(position_));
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
  size_t n = 0;
  while (n < static_cast<size_t>(kMaxPath) - 1 && name_[n] != 0) ++n;
  std::memcpy(buffer, name_, n * sizeof(WideChar));
  buffer[n] = 0;
  return 0;
}

}  // namespace ape
