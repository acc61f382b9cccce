/*
 * Draws progress over a single terminal line by starting each redraw with a carriage return.
 * Update remembers the last value shown and skips the output while it is unchanged; Finish blanks
 * the line, and the destructor calls it too.
 */
#include "ape/codec/progress_bar.h"

#include <cinttypes>

#include "ape/codec/console.h"

namespace ape {
namespace {
constexpr int kWidth = 40;
}

ProgressBar::ProgressBar(std::string label) : label_(std::move(label)), enabled_(StderrIsTerminal()) {}

ProgressBar::~ProgressBar() { Finish(); }

void ProgressBar::Update(int64_t done, int64_t total) {
  if (!enabled_) return;
  if (total > 0) {
    const int percent = static_cast<int>(done >= total ? 100 : done * 100 / total);
    if (percent == last_) return;
    last_ = percent;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r%s [%.*s%*s] %3d%%", label_.c_str(), filled,
                 "========================================", kWidth - filled, "", percent);
  } else {
    // Unknown length: show megabytes done, redrawn every megabyte.
    const int64_t megabytes = done >> 20;
    if (megabytes == lastDone_) return;
    lastDone_ = megabytes;
    std::fprintf(stderr, "\r%s %" PRId64 " MB", label_.c_str(), megabytes);
  }
  std::fflush(stderr);
  drawn_ = true;
}

void ProgressBar::Finish() {
  if (!drawn_) return;
  // The label, " [", the 40 cells, "] " and "100%" take the label's size plus 48 columns, which is
  // kWidth + 8.
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(label_.size()) + kWidth + 8, "");
  std::fflush(stderr);
  drawn_ = false;
}

}  // namespace ape
