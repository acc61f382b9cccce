#pragma once
// The progress line of a long job over files, on standard error when it is
// a terminal:
//   "encoding: 2/5 files, 3:12 of audio, 41.5x real time, 0:20 left"
// It counts the files finished, the audio gone through (each file's share
// of its length), the speed as a multiple of real time and the time left,
// judged by the share of the input bytes done. Drawn at most ten times a
// second, on one line that reports printed meanwhile do not garble.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace ape {

class BatchProgress {
 public:
  // sizes: each file's size in bytes (< 0: unknown, such as a stream).
  // Nothing is drawn unless `enabled` and standard error is a terminal.
  BatchProgress(std::string verb, std::vector<int64_t> sizes, bool enabled);
  ~BatchProgress();
  BatchProgress(const BatchProgress&) = delete;
  BatchProgress& operator=(const BatchProgress&) = delete;

  bool Enabled() const { return enabled_; }

  // From any thread: a file starts, with the length of its audio in seconds
  // (< 0: unknown); then the amount of it done, in the job's own unit.
  void Started(size_t file, double audioSeconds);
  void Advanced(size_t file, int64_t done, int64_t total);
  // A file is finished, with the audio it went through (< 0: unknown).
  void Finished(size_t file, double audioSeconds);
  // Erases the line and holds it back while the caller prints reports; the
  // next change after the hold draws it again.
  std::unique_lock<std::mutex> Hold();
  // Erases the line for good (the end of the job).
  void Clear();

 private:
  struct File {
    int64_t size = -1;
    double seconds = -1;  // its audio's length
    double share = 0;     // of it done, 0..1
    bool finished = false;
  };
  void DrawLocked(bool now);
  void EraseLocked();
  std::string Line() const;

  std::string verb_;
  bool enabled_;
  std::vector<File> files_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point lastDraw_{};
  size_t drawnWidth_ = 0;
  std::mutex mutex_;
};

// "1:05" or "1:02:03".
std::string ClockText(double seconds);

}  // namespace ape
