#pragma once
// The named temporaries of this copy of the output library, for the
// clean-up on a signal. Slots are fixed and lock-free, so the signal
// handler can walk them without taking a lock or allocating, whatever the
// other threads are doing.
#include <atomic>
#include <cstddef>

namespace ape::output_detail {

template <class Char, size_t kPathChars = 4096, int kSlots = 32>
class TempRegistry {
 public:
  // The slot recording `path`, or -1 when it does not fit (the file is then
  // only removed on the ordinary paths).
  int Add(const Char* path) {
    size_t length = 0;
    while (path[length] != 0) ++length;
    if (length >= kPathChars) return -1;
    for (int i = 0; i < kSlots; ++i) {
      int expected = kFree;
      if (!slots_[i].state.compare_exchange_strong(expected, kFilling)) continue;
      for (size_t k = 0; k <= length; ++k) slots_[i].path[k] = path[k];
      slots_[i].state.store(kArmed, std::memory_order_release);
      return i;
    }
    return -1;
  }

  // The file is gone or has its final name: forget it.
  void Remove(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    int expected = kArmed;
    slots_[slot].state.compare_exchange_strong(expected, kFree);
  }

  // For the signal handler: hands every recorded path to `remove` once.
  template <class Fn>
  void Drain(Fn remove) {
    for (auto& slot : slots_) {
      int expected = kArmed;
      if (slot.state.compare_exchange_strong(expected, kDraining)) remove(slot.path);
    }
  }

 private:
  enum : int { kFree, kFilling, kArmed, kDraining };
  struct Slot {
    std::atomic<int> state{kFree};
    Char path[kPathChars] = {};
  };
  static_assert(std::atomic<int>::is_always_lock_free);
  Slot slots_[kSlots];
};

}  // namespace ape::output_detail
