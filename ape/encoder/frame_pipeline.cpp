#include "ape/encoder/frame_pipeline.h"

#include <new>
#include <utility>

#include "ape/container/error_code.h"
#include "ape/encoder/compress_error.h"

namespace ape {

FramePipeline::FramePipeline(const FrameFormat& format, int32_t threads, size_t frameBytes, Sink sink)
    : frameBytes_(frameBytes), sink_(std::move(sink)) {
  if (threads < 1) threads = 1;
  window_ = 2 * static_cast<size_t>(threads);
  // One frame per worker being coded, two waiting, one being filled.
  pcmLimit_ = static_cast<size_t>(threads) + 3;
  for (int32_t i = 0; i < threads; ++i) {
    encoders_.push_back(std::make_unique<FrameEncoder>(format));
    if (!encoders_.back()->Valid()) {
      valid_ = false;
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
  // Each worker brings a PCM buffer, its pages touched here rather than on
  // the submitting thread, which fills one buffer after another.
  std::vector<uint8_t> buffer;
  try {
    buffer.resize(frameBytes_);
  } catch (const std::bad_alloc&) {
    buffer.clear();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!buffer.empty()) {
    try {
      sparePcm_.push_back(std::move(buffer));
    } catch (const std::bad_alloc&) {
      // The submitter makes its own.
    }
  }
  progress_.notify_all();
  for (;;) {
    workReady_.wait(lock, [&] { return stop_ || (failure_ == 0 && unstarted_ > 0); });
    if (stop_) return;
    // Frames start in submission order: the first unstarted one is
    // `unstarted_` from the back.
    Job* job = jobs_[jobs_.size() - unstarted_].get();
    --unstarted_;
    job->started = true;
    lock.unlock();
    // The job stays in the queue until it is delivered, so it is not moved.
    bool ok = false;
    try {
      ok = encoder->Encode(job->pcm.data(), job->blocks, &job->coded);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
    lock.lock();
    job->ok = ok;
    job->done = true;
    sparePcm_.push_back(std::move(job->pcm));
    --holdingPcm_;
    progress_.notify_all();
    Deliver(lock);
  }
}

void FramePipeline::Deliver(std::unique_lock<std::mutex>& lock) {
  if (delivering_) return;  // that worker takes this frame too
  delivering_ = true;
  while (failure_ == 0 && !jobs_.empty() && jobs_.front()->done) {
    std::unique_ptr<Job> job = std::move(jobs_.front());
    jobs_.pop_front();
    int32_t result = CompressError::FrameFailed;
    if (job->ok) {
      lock.unlock();
      result = sink_(job->coded, job->blocks);
      lock.lock();
    }
    if (result != ErrorCode::Success) failure_ = result;
    job->coded.clear();
    try {
      spareJobs_.push_back(std::move(job));
    } catch (const std::bad_alloc&) {
      // The job goes; a new one is made when needed.
    }
    progress_.notify_all();
  }
  delivering_ = false;
  progress_.notify_all();
}

int32_t FramePipeline::Submit(std::vector<uint8_t>* pcm, int32_t blocks) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Room in the window, and a PCM buffer to give back unless fewer than the
  // limit are out.
  progress_.wait(lock, [&] {
    return failure_ != 0 || (jobs_.size() < window_ && (!sparePcm_.empty() || holdingPcm_ + 1 < pcmLimit_));
  });
  if (failure_ != 0) return failure_;
  std::unique_ptr<Job> job;
  try {
    if (spareJobs_.empty()) {
      job = std::make_unique<Job>();
    } else {
      job = std::move(spareJobs_.back());
      spareJobs_.pop_back();
    }
    job->blocks = blocks;
    job->started = job->done = job->ok = false;
    job->pcm = std::move(*pcm);
    jobs_.push_back(std::move(job));
  } catch (const std::bad_alloc&) {
    return ErrorCode::InsufficientMemory;
  }
  ++unstarted_;
  ++holdingPcm_;
  pcm->clear();
  if (!sparePcm_.empty()) {
    *pcm = std::move(sparePcm_.back());
    sparePcm_.pop_back();
  }
  lock.unlock();
  workReady_.notify_one();
  return ErrorCode::Success;
}

int32_t FramePipeline::Drain() {
  std::unique_lock<std::mutex> lock(mutex_);
  progress_.wait(lock, [&] { return failure_ != 0 || (jobs_.empty() && !delivering_); });
  // A failure may still be in the sink's hands: wait for it to come back.
  progress_.wait(lock, [&] { return !delivering_; });
  return failure_;
}

}  // namespace ape
