#pragma once
#include <cstdint>

#include "ape/container/owner.h"

namespace ape {

// A history of int16 values read through a window just below the current
// position: entries at offsets -order..-1 are the history, entry 0 is written
// next. After 512 steps the last `order` entries are copied to the front, so
// the window is always one contiguous run and indexing never wraps.
class RollBuffer final {
 public:
  static constexpr int32_t kWindow = 512;

  // Allocates 512 + order entries; false when that fails.
  bool Create(int32_t order);
  // Zeroes the first order + 1 entries and moves back to entry `order`.
  void Reset();
  void Advance() {
    if (++current_ == end_) Roll();
  }
  int16_t* Current() const { return current_; }
  // Steps left before the next roll (at least 1).
  int32_t StepsToRoll() const { return static_cast<int32_t>(end_ - current_); }
  // n steps at once, n <= StepsToRoll().
  void Skip(int32_t n) {
    current_ += n;
    if (current_ == end_) Roll();
  }
  int16_t& operator[](int32_t offset) const { return current_[offset]; }

 private:
  void Roll();

  Owner<int16_t> data_;
  int32_t order_ = 0;
  int16_t* current_ = nullptr;
  int16_t* end_ = nullptr;
};

}  // namespace ape
