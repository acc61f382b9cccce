#pragma once
#include <cstdint>
#include <cstring>

namespace ape {

// The predictors' int32 history: a 512-position window after 8 entries of
// look-back. Negative offsets from the current position are past values;
// after 512 steps the last 8 entries move to the front.
class PredictorHistory final {
 public:
  static constexpr int32_t kWindow = 512;
  static constexpr int32_t kLookBack = 8;

  PredictorHistory() = default;
  PredictorHistory(const PredictorHistory&) = delete;
  PredictorHistory& operator=(const PredictorHistory&) = delete;

  void Reset() {
    std::memset(data_, 0, sizeof(int32_t) * (kLookBack + 1));
    current_ = data_ + kLookBack;
  }
  void Roll() {
    std::memmove(data_, data_ + kWindow, sizeof(int32_t) * kLookBack);
    current_ = data_ + kLookBack;
  }
  void Advance() { ++current_; }
  int32_t& operator[](int32_t offset) { return current_[offset]; }

 private:
  int32_t data_[kWindow + kLookBack] = {};
  int32_t* current_ = data_ + kLookBack;
};

}  // namespace ape
