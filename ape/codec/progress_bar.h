#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace ape {

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and redrawn only when the shown percentage changes.
class ProgressBar {
 public:
  explicit ProgressBar(std::string label);
  ~ProgressBar();
  // total < 0: unknown; only the amount done is shown.
  void Update(int64_t done, int64_t total);
  // Clears the bar's line.
  void Finish();

 private:
  std::string label_;
  bool enabled_;
  bool drawn_ = false;
  int last_ = -1;
  int64_t lastDone_ = -1;
};

}  // namespace ape
