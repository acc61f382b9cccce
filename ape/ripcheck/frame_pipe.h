#pragma once
// Runs of frames handed from the thread that decodes them to a thread of
// their own that works them through, so that the figures are computed while
// the decoder makes the next frames. A few runs wait at most; the decoding
// thread waits when they are all taken.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ape {

class FramePipe {
 public:
  using Consume = std::function<void(const uint8_t* pcm, int64_t frames)>;
  explicit FramePipe(Consume consume);
  ~FramePipe();
  FramePipe(const FramePipe&) = delete;
  FramePipe& operator=(const FramePipe&) = delete;

  // Frames in order (4 bytes each), copied.
  void Push(const uint8_t* pcm, int64_t frames);
  // Waits until every frame pushed has been consumed.
  void Drain();

 private:
  void Send();
  void Run();

  Consume consume_;
  std::vector<uint8_t> filling_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<uint8_t>> queue_;
  std::vector<std::vector<uint8_t>> spare_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread worker_;
};

}  // namespace ape
