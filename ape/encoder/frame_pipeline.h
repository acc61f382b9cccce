#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "ape/encoder/frame_encoder.h"

namespace ape {

// Codes frames on worker threads, each with its own FrameEncoder, and hands
// the coded frames back in the order they were submitted, on the thread
// that submits. At most two frames per worker are in flight, so memory
// stays at a few frames per thread whatever the input length.
class FramePipeline {
 public:
  // Takes a coded frame (logical-stream order) and its block count; a
  // nonzero result stops the pipeline and is returned by Submit or Drain.
  using Sink = std::function<int32_t(std::vector<uint8_t>& coded, int32_t blocks)>;

  FramePipeline(const FrameFormat& format, int32_t threads);
  ~FramePipeline();

  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  bool Valid() const { return valid_; }

  // Queues a frame of `blocks` blocks. *pcm is taken over and replaced by
  // the buffer of a frame already delivered, or left empty. Hands finished
  // frames to the sink, waiting while the queue is full.
  int32_t Submit(std::vector<uint8_t>* pcm, int32_t blocks, const Sink& sink);
  // Waits for every queued frame and hands it to the sink.
  int32_t Drain(const Sink& sink);

 private:
  struct Job {
    std::vector<uint8_t> pcm;
    int32_t blocks = 0;
    std::vector<uint8_t> coded;
    bool started = false;
    bool done = false;
    bool ok = false;
  };

  void Work(FrameEncoder* encoder);
  // Hands the finished frames at the front to the sink, waiting for the
  // front one while the queue holds `keep` or more.
  int32_t Deliver(const Sink& sink, size_t keep);

  bool valid_ = true;
  size_t window_ = 2;
  std::vector<std::unique_ptr<FrameEncoder>> encoders_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable jobDone_;
  std::deque<std::unique_ptr<Job>> jobs_;  // in submission order
  std::vector<std::vector<uint8_t>> spare_;  // PCM buffers of delivered frames
  bool stop_ = false;
};

}  // namespace ape
