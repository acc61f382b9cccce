/*
 * Frames are coded in parallel but handed out strictly in submission order. Submit appends a job
 * to the queue, a worker claims the first unstarted one, codes it without holding the lock and
 * marks it done, and Deliver pops from the front only, so a slow frame holds back finished ones
 * behind it. One mutex guards the queue, the job flags, the spare buffers and the stop flag. The
 * sink runs outside that lock, on the thread that called Submit or Drain.
 */
#include "ape/encoder/frame_pipeline.h"

#include <new>
#include <utility>

#include "ape/container/error_code.h"
#include "ape/encoder/compress_error.h"

namespace ape {

FramePipeline::FramePipeline(const FrameFormat& format, int32_t threads) {
  if (threads < 1) threads = 1;
  window_ = 2 * static_cast<size_t>(threads);
  for (int32_t i = 0; i < threads; ++i) {
    encoders_.push_back(std::make_unique<FrameEncoder>(format));
    if (!encoders_.back()->Valid()) {
      valid_ = false;
      // No thread has been started at this point. The caller must check Valid before submitting,
      // because without workers no job ever becomes done.
      return;
    }
  }
  for (auto& encoder : encoders_) threads_.emplace_back(&FramePipeline::Work, this, encoder.get());
}

FramePipeline::~FramePipeline() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Frames not yet started are dropped: a worker finishes the one it holds, then sees stop_
    // before it looks for another.
    stop_ = true;
  }
  workReady_.notify_all();
  for (std::thread& t : threads_) t.join();
}

void FramePipeline::Work(FrameEncoder* encoder) {
  for (;;) {
    Job* job = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workReady_.wait(lock, [&] {
        if (stop_) return true;
        for (auto& j : jobs_) {
          if (!j->started) return true;
        }
        return false;
      });
      if (stop_) return;
      for (auto& j : jobs_) {
        if (!j->started) {
          job = j.get();
          break;
        }
      }
      job->started = true;
    }
    // The job stays in the queue until it is done, so it is not moved.
    bool ok = false;
    try {
      ok = encoder->Encode(job->pcm.data(), job->blocks, &job->coded);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      job->ok = ok;
      job->done = true;
    }
    jobDone_.notify_all();
  }
}

int32_t FramePipeline::Deliver(const Sink& sink, size_t keep) {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (jobs_.empty()) return ErrorCode::Success;
      if (!jobs_.front()->done) {
        // With one thread window_ is 2: Submit first gets the queue down to at most one job, adds
        // its own, and then passes 3, so its second call cannot block on two jobs. Drain passes 0,
        // which no size is below, so it waits until the queue is empty.
        if (jobs_.size() < keep) return ErrorCode::Success;
        jobDone_.wait(lock, [&] { return jobs_.front()->done; });
      }
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    if (!job->ok) return CompressError::FrameFailed;
    const int32_t result = sink(job->coded, job->blocks);
    if (result != ErrorCode::Success) return result;
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(job->pcm));
  }
}

int32_t FramePipeline::Submit(std::vector<uint8_t>* pcm, int32_t blocks, const Sink& sink) {
  const int32_t result = Deliver(sink, window_);
  if (result != ErrorCode::Success) return result;
  auto job = std::make_unique<Job>();
  job->blocks = blocks;
  job->pcm = std::move(*pcm);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      *pcm = std::move(spare_.back());
      spare_.pop_back();
    }
    jobs_.push_back(std::move(job));
  }
  workReady_.notify_one();
  // Whatever is finished already goes out now.
  return Deliver(sink, window_ + 1);
}

int32_t FramePipeline::Drain(const Sink& sink) { return Deliver(sink, 0); }

}  // namespace ape
