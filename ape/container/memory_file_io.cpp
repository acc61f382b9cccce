/*
 * Reads a file made of up to three parts in order: the held bytes, a gap of zeros that takes no
 * memory, and a tail. Read and Seek share one position, which Read carries across the parts. A
 * failing offset cuts reads short, while a reported size changes only what GetSize answers, not
 * where reads stop or where a seek from the end starts.
 */
#include "ape/container/memory_file_io.h"

#include <algorithm>
#include <cstring>

#include "ape/container/error_code.h"

namespace ape {

int32_t MemoryFileIo::Open(const WideChar*) { return -1; }

int32_t MemoryFileIo::Close() { return 0; }

void MemoryFileIo::Extend(int64_t size, std::vector<uint8_t> tail) {
  tail_ = std::move(tail);
  // A size too small for both parts is raised to their sum, so that the tail starts at or after
  // the end of the held bytes.
  size_ = std::max(size, static_cast<int64_t>(bytes_.size() + tail_.size()));
}

int32_t MemoryFileIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  int64_t end = position_ < size_ ? std::min<int64_t>(position_ + count, size_) : position_;
  const bool fails = failAt_ >= 0 && position_ <= failAt_ && end > failAt_;
  // With 10 bytes held, a read of 4 at position 4 with failAt_ 6 delivers 2 bytes, moves the
  // position to 6 and fails.
  if (fails) end = failAt_;
  const int64_t available = std::max<int64_t>(0, end - position_);
  auto* out = static_cast<uint8_t*>(buffer);
  const auto head = static_cast<int64_t>(bytes_.size());
  const int64_t tailAt = size_ - static_cast<int64_t>(tail_.size());
  for (int64_t at = position_; at < position_ + available;) {
    const int64_t left = position_ + available - at;
    int64_t n = 0;
    if (at < head) {
      n = std::min(left, head - at);
      std::memcpy(out, bytes_.data() + at, static_cast<size_t>(n));
    } else if (at < tailAt) {
      n = std::min(left, tailAt - at);
      std::memset(out, 0, static_cast<size_t>(n));
    } else {
      n = left;
      std::memcpy(out, tail_.data() + (at - tailAt), static_cast<size_t>(n));
    }
    out += n;
    at += n;
  }
  position_ += available;
  *bytesRead = static_cast<uint32_t>(available);
  return fails ? ErrorCode::ReadFailed : 0;
}

int32_t MemoryFileIo::Seek(int64_t distance, SeekOrigin origin) {
  int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = position_; break;
    case SeekOrigin::End: base = size_; break;
    default: return -1;
  }
  if (distance < -base || (distance > 0 && base > INT64_MAX - distance)) return -1;
  position_ = base + distance;
  return 0;
}

int64_t MemoryFileIo::GetPosition() { return position_; }

int64_t MemoryFileIo::GetSize() { return reportedSize_ != kRealSize ? reportedSize_ : size_; }

int32_t MemoryFileIo::GetName(WideChar* buffer) {
  buffer[0] = 0;
  return 0;
}

}  // namespace ape
