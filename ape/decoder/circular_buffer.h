#pragma once
#include <cstdint>

#include "ape/container/owner.h"

namespace ape {

// A byte ring with a direct-write reserve: a writer fills up to `reserve`
// bytes at WritePointer and commits them, so a block is always contiguous;
// the readable data wraps to offset 0 at the end mark.
class CircularBuffer final {
 public:
  CircularBuffer() = default;
  CircularBuffer(const CircularBuffer&) = delete;
  CircularBuffer& operator=(const CircularBuffer&) = delete;

  // Room for `bytes` plus `reserve`; 0, or ErrorCode::InsufficientMemory.
  int32_t Create(int32_t bytes, int32_t reserve);
  int32_t FreeBytes() const;
  int32_t UsedBytes() const;
  uint8_t* WritePointer() const { return storage_.Get() + tail_; }
  void CommitWrite(int32_t bytes);
  // Copies up to n bytes (the oldest first) to destination and drops them.
  // Returns the number of bytes copied.
  int32_t Get(uint8_t* destination, int32_t n);
  int32_t DropFront(int32_t n);
  // Removes the n newest bytes.
  int32_t DropBack(int32_t n);
  // Sets the n newest bytes to `value` in place (where they are, across the
  // wrap), leaving the ring's layout as it is.
  int32_t FillBack(int32_t n, uint8_t value);
  void Clear();

  int32_t Total() const { return total_; }

 private:
  Owner<uint8_t> storage_;
  int32_t total_ = 0;
  int32_t reserve_ = 0;
  int32_t endMark_ = 0;
  int32_t head_ = 0;
  int32_t tail_ = 0;
};

}  // namespace ape
