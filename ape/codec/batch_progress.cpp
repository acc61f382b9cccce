/*
 * Keeps the share done of each file and draws the sum as one line on standard error. Started,
 * Advanced and Finished update a file's entry under the mutex and pass to DrawLocked, which limits
 * the rate and prints what Line builds. The methods ending in Locked, and Line, expect the mutex
 * to be held already.
 */
#include "ape/codec/batch_progress.h"

#include <cmath>
#include <cstdio>

#include "ape/codec/console.h"

namespace ape {
namespace {
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);
}

// Fractions are dropped and negative times become zero: 65.9 gives "1:05", 3723 gives "1:02:03".
std::string ClockText(double seconds) {
  const auto whole = static_cast<int64_t>(seconds < 0 ? 0 : std::floor(seconds));
  char text[48];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02d:%02d", static_cast<long long>(whole / 3600),
                  static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
  } else {
    std::snprintf(text, sizeof text, "%d:%02d", static_cast<int>(whole / 60), static_cast<int>(whole % 60));
  }
  return text;
}

BatchProgress::BatchProgress(std::string verb, std::vector<int64_t> sizes, bool enabled)
    : verb_(std::move(verb)), enabled_(enabled && StderrIsTerminal()), start_(std::chrono::steady_clock::now()) {
  // The size is fixed from here on, so the updates can check their index before taking the lock.
  files_.resize(sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) files_[i].size = sizes[i];
}

BatchProgress::~BatchProgress() { Clear(); }

void BatchProgress::Started(size_t file, double audioSeconds) {
  if (!enabled_ || file >= files_.size()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  files_[file].seconds = audioSeconds;
  DrawLocked(false);
}

void BatchProgress::Advanced(size_t file, int64_t done, int64_t total) {
  if (!enabled_ || file >= files_.size() || total <= 0) return;
  std::lock_guard<std::mutex> lock(mutex_);
  files_[file].share = done >= total ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  DrawLocked(false);
}

void BatchProgress::Finished(size_t file, double audioSeconds) {
  if (!enabled_ || file >= files_.size()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  File& f = files_[file];
  f.finished = true;
  f.share = 1;
  // An unknown length keeps the one given to Started.
  if (audioSeconds >= 0) f.seconds = audioSeconds;
  DrawLocked(true);
}

// While the caller keeps the returned lock, updates from other threads wait. The holder must not
// call an update or Clear itself, as the mutex is not recursive.
std::unique_lock<std::mutex> BatchProgress::Hold() {
  std::unique_lock<std::mutex> lock(mutex_);
  EraseLocked();
  return lock;
}

void BatchProgress::Clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  EraseLocked();
}

void BatchProgress::EraseLocked() {
  if (!enabled_ || drawnWidth_ == 0) return;
  std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawnWidth_), "");
  std::fflush(stderr);
  drawnWidth_ = 0;
  // Lets the next update draw at once instead of waiting out the interval.
  lastDraw_ = {};
}

std::string BatchProgress::Line() const {
  size_t finished = 0;
  bool allSized = true;
  double audio = 0, weighted = 0, weight = 0;
  bool audioKnown = false;
  for (const File& f : files_) {
    if (f.finished) ++finished;
    if (f.size < 0) allSized = false;
    if (f.seconds >= 0) {
      audio += f.share * f.seconds;
      audioKnown = true;
    }
  }
  // The share of the work done: by the input bytes when every size is
  // known, else every file counting the same.
  for (const File& f : files_) {
    // One unknown size makes all files weigh the same. Sizes 300 and 100 with shares 0.5 and 1
    // give 250/400 = 0.625, equal weights 0.75.
    const double w = allSized ? static_cast<double>(f.size) : 1.0;
    weighted += w * f.share;
    weight += w;
  }
  const double done = weight > 0 ? weighted / weight : 0;
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
  std::string line = verb_ + ": " + std::to_string(finished) + "/" + std::to_string(files_.size()) +
                     (files_.size() == 1 ? " file" : " files");
  char text[64];
  if (audioKnown) {
    line += ", " + ClockText(audio) + " of audio";
    if (elapsed > 0.5 && audio > 0) {
      std::snprintf(text, sizeof text, ", %.1fx real time", audio / elapsed);
      line += text;
    }
  }
  // Assumes the pace so far holds: 10 s for a quarter leaves 30 s. Very early figures would swing
  // too much to show.
  if (elapsed > 1 && done > 0.01 && done < 1) line += ", " + ClockText(elapsed * (1 - done) / done) + " left";
  return line;
}

void BatchProgress::DrawLocked(bool now) {
  const auto time = std::chrono::steady_clock::now();
  if (!now && time - lastDraw_ < kRedrawEvery) return;
  lastDraw_ = time;
  const std::string line = Line();
  // Spaces over whatever a longer line before left.
  const int pad = drawnWidth_ > line.size() ? static_cast<int>(drawnWidth_ - line.size()) : 0;
  std::fprintf(stderr, "\r%s%*s", line.c_str(), pad, "");
  std::fflush(stderr);
  // Counts the padding too: a line of 35 over one of 40 keeps the width at 40 until it is erased.
  drawnWidth_ = line.size() + static_cast<size_t>(pad);
}

}  // namespace ape
