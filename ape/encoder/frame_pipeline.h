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
// the coded frames to the sink in the order they were submitted. The
// submitting thread only fills PCM buffers: whichever worker finishes the
// frame that is due next hands it and the finished frames after it to the
// sink, one worker at a time, so the frames' output overlaps the coding and
// the reading of the input. Buffers are kept and reused (no allocation or
// page faults per frame once running); at most two frames per worker are
// in flight, so memory stays at a few frames per thread whatever the input
// length.
class FramePipeline {
 public:
  // Takes a coded frame (logical-stream order) and its block count; a
  // nonzero result stops the pipeline and is returned by Submit or Drain.
  // Called on the worker threads, never two calls at once, in submission
  // order; the calls before Drain returns happen before its return.
  using Sink = std::function<int32_t(std::vector<uint8_t>& coded, int32_t blocks)>;

  // frameBytes: the PCM bytes of a full frame.
  FramePipeline(const FrameFormat& format, int32_t threads, size_t frameBytes, Sink sink);
  ~FramePipeline();

  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  bool Valid() const { return valid_; }

  // Queues a frame of `blocks` blocks. *pcm is taken over and replaced by
  // a buffer of a frame already coded (of the same size once running), or
  // left empty. Waits while the queue is full; returns the first failure
  // of a frame or of the sink.
  int32_t Submit(std::vector<uint8_t>* pcm, int32_t blocks);
  // Waits until every queued frame has reached the sink.
  int32_t Drain();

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
  // Hands the finished frames at the front of the queue to the sink; the
  // caller holds the lock, which is released around each sink call.
  void Deliver(std::unique_lock<std::mutex>& lock);

  bool valid_ = true;
  size_t window_ = 2;
  size_t frameBytes_ = 0;
  Sink sink_;
  std::vector<std::unique_ptr<FrameEncoder>> encoders_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable workReady_;
  std::condition_variable progress_;  // a frame coded or delivered, or a failure
  std::deque<std::unique_ptr<Job>> jobs_;  // submitted, not yet delivered, in order
  std::vector<std::unique_ptr<Job>> spareJobs_;  // delivered, with their coded buffers
  std::vector<std::vector<uint8_t>> sparePcm_;   // PCM buffers of coded frames
  size_t unstarted_ = 0;     // jobs at the back of the queue no worker has taken
  size_t holdingPcm_ = 0;    // jobs whose PCM is not yet coded
  size_t pcmLimit_ = 2;      // PCM buffers out at once, the submitter's included
  bool delivering_ = false;  // a worker is handing frames to the sink
  int32_t failure_ = 0;
  bool stop_ = false;
};

}  // namespace ape
