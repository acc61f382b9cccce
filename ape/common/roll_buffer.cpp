/*
 * Allocates the history buffer and restarts it from the front, so that the last order_ entries
 * stay readable just below the current position.
 */
#include "ape/common/roll_buffer.h"

#include <cstring>
#include <new>

namespace ape {

bool RollBuffer::Create(int32_t order) {
  order_ = order;
  int16_t* data = new (std::nothrow) int16_t[kWindow + order];
  if (data == nullptr) return false;
  std::memset(data, 0, sizeof(int16_t) * (kWindow + order));
  data_.Assign(data, true);
  end_ = data + kWindow + order;
  Reset();
  return true;
}

void RollBuffer::Reset() {
  std::memset(data_.Get(), 0, sizeof(int16_t) * (order_ + 1));
  current_ = data_.Get() + order_;
}

void RollBuffer::Roll() {
  // With order 16, entries 512 to 527 land in 0 to 15.
  std::memmove(data_.Get(), end_ - order_, sizeof(int16_t) * order_);
  current_ = data_.Get() + order_;
}

}  // namespace ape
