/*
 * Decodes a range of frames on several threads and hands them out in order. Each worker claims the
 * next frame number, decodes it without the lock and puts it in a ring of window_ slots, while
 * Next waits for the slot of the frame that is due. Claims stay within window_ frames of the last
 * one taken, which bounds memory and keeps two frames from sharing a slot. Buffers given back
 * through Next are reused by the workers.
 */
#include "ape/api/frame_pipeline.h"

#include <new>

namespace ape::api {

FramePipeline::FramePipeline(std::vector<Worker> workers, int32_t first, int32_t end, int32_t window)
    : workers_(std::move(workers)),
      end_(end),
      window_(window < 1 ? 1 : window),
      slots_(static_cast<size_t>(window_)),
      first_(first),
      next_(first),
      taken_(first) {
  threads_.reserve(workers_.size());
  for (size_t w = 0; w < workers_.size(); ++w) threads_.emplace_back(&FramePipeline::Work, this, w);
}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  free_.notify_all();
  // A worker in the middle of a frame finishes it before it sees stop_, so this can wait that
  // long.
  for (std::thread& thread : threads_) thread.join();
}

void FramePipeline::Work(size_t worker) {
  for (;;) {
    int32_t frame;
    DecodedFrame decoded;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      free_.wait(lock, [&] { return stop_ || next_ >= end_ || next_ < taken_ + window_; });
      if (stop_ || next_ >= end_) return;
      frame = next_++;
      if (!spare_.empty()) {
        decoded.pcm = std::move(spare_.back());
        spare_.pop_back();
      }
    }
    workers_[worker](frame, &decoded);
    decoded.frame = frame;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      slots_[static_cast<size_t>((frame - first_) % window_)].emplace(std::move(decoded));
    }
    ready_.notify_all();
  }
}

bool FramePipeline::Next(DecodedFrame* frame) {
  // Read without the lock because only Next changes taken_, which requires that a single thread
  // calls it.
  if (taken_ >= end_) return false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    std::optional<DecodedFrame>& slot = slots_[static_cast<size_t>((taken_ - first_) % window_)];
    ready_.wait(lock, [&] { return slot.has_value(); });
    if (frame->pcm.capacity() > 0) {
      try {
        spare_.push_back(std::move(frame->pcm));
      } catch (const std::bad_alloc&) {
        // The buffer goes; a worker makes a new one.
      }
    }
    *frame = std::move(*slot);
    slot.reset();
    ++taken_;
  }
  free_.notify_all();
  return true;
}

}  // namespace ape::api
