#include "ape/decoder/circular_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/container/error_code.h"

namespace ape {

int32_t CircularBuffer::Create(int32_t bytes, int32_t reserve) {
  storage_.Release();
  total_ = reserve_ = endMark_ = head_ = tail_ = 0;
  if (bytes < 0 || reserve < 0 || static_cast<int64_t>(bytes) + reserve + 1 > INT32_MAX) {
    return ErrorCode::InsufficientMemory;
  }
  const int32_t total = bytes + reserve + 1;
  uint8_t* storage = new (std::nothrow) uint8_t[total];
  if (storage == nullptr) return ErrorCode::InsufficientMemory;
  storage_.Assign(storage, true);
  total_ = total;
  reserve_ = reserve;
  endMark_ = total;
  return ErrorCode::Success;
}

int32_t CircularBuffer::FreeBytes() const {
  if (!storage_) return 0;
  if (tail_ >= head_) return (total_ - 1 - reserve_) - (tail_ - head_);
  // Behind the head, the tail must stay below the wrap point: the head may
  // still be in the reserve past it (a write of several blocks wraps up to
  // a reserve beyond that point), and a wrap there would cut the oldest data.
  return std::min(head_, total_ - reserve_) - tail_ - 1;
}

int32_t CircularBuffer::UsedBytes() const {
  if (tail_ >= head_) return tail_ - head_;
  return (endMark_ - head_) + tail_;
}

void CircularBuffer::CommitWrite(int32_t bytes) {
  tail_ += bytes;
  if (tail_ >= total_ - reserve_) {
    endMark_ = tail_;
    tail_ = 0;
  }
}

int32_t CircularBuffer::Get(uint8_t* destination, int32_t n) {
  if (n <= 0 || destination == nullptr) return 0;
  n = std::min(n, UsedBytes());
  const int32_t first = std::min(n, endMark_ - head_);
  std::memcpy(destination, storage_.Get() + head_, first);
  std::memcpy(destination + first, storage_.Get(), n - first);
  DropFront(n);
  return n;
}

int32_t CircularBuffer::DropFront(int32_t n) {
  n = std::clamp(n, 0, UsedBytes());
  head_ += n;
  if (head_ >= endMark_) head_ -= endMark_;
  return n;
}

int32_t CircularBuffer::DropBack(int32_t n) {
  n = std::clamp(n, 0, UsedBytes());
  tail_ -= n;
  if (tail_ < 0) {
    // Back across the wrap: the data no longer wraps, so the old end mark
    // must not cut what is written next from here.
    tail_ += endMark_;
    endMark_ = total_;
  }
  return n;
}

int32_t CircularBuffer::FillBack(int32_t n, uint8_t value) {
  n = std::clamp(n, 0, UsedBytes());
  // The newest bytes end at the tail; those before offset 0 end at the
  // end mark when the data wraps.
  const int32_t low = std::min(n, tail_);
  std::memset(storage_.Get() + (tail_ - low), value, static_cast<size_t>(low));
  if (n > low) std::memset(storage_.Get() + (endMark_ - (n - low)), value, static_cast<size_t>(n - low));
  return n;
}

void CircularBuffer::Clear() {
  head_ = tail_ = 0;
  endMark_ = total_;
}

}  // namespace ape
