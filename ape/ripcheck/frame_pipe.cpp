/*
 * Hands audio from the decoding thread to one worker in runs of up to 65536 frames. Push() packs
 * frames into filling_, Send() queues a run, and Run() passes it to consume_ in order, then gives
 * its buffer back through spare_ for reuse. One mutex and one condition variable cover the queue,
 * the spares and both flags. Push() fills filling_ outside that mutex, so Push() and Drain()
 * belong on a single thread.
 */
#include "ape/ripcheck/frame_pipe.h"

#include <algorithm>

namespace ape {
namespace {

constexpr size_t kRunBytes = size_t{65536} * 4;
constexpr size_t kMaxWaiting = 4;

}  // namespace

FramePipe::FramePipe(Consume consume) : consume_(std::move(consume)) {
  filling_.reserve(kRunBytes);
  worker_ = std::thread([this] { Run(); });
}

FramePipe::~FramePipe() {
  Drain();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void FramePipe::Push(const uint8_t* pcm, int64_t frames) {
  size_t bytes = static_cast<size_t>(frames) * 4;
  while (bytes > 0) {
    const size_t n = std::min(bytes, kRunBytes - filling_.size());
    filling_.insert(filling_.end(), pcm, pcm + n);
    pcm += n;
    bytes -= n;
    if (filling_.size() == kRunBytes) Send();
  }
}

void FramePipe::Send() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.size() < kMaxWaiting; });
  queue_.push_back(std::move(filling_));
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  } else {
    filling_ = std::vector<uint8_t>();
  }
  filling_.clear();
  filling_.reserve(kRunBytes);
  changed_.notify_all();
}

void FramePipe::Drain() {
  if (!filling_.empty()) Send();
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void FramePipe::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // A stop takes effect only once the queue is empty, so runs already queued are still consumed.
    if (queue_.empty()) return;
    std::vector<uint8_t> run = std::move(queue_.front());
    queue_.pop_front();
    // Set under the same lock as the pop; otherwise Drain() could see an empty queue while this
    // run is still being consumed.
    busy_ = true;
    changed_.notify_all();
    lock.unlock();
    consume_(run.data(), static_cast<int64_t>(run.size() / 4));
    lock.lock();
    busy_ = false;
    spare_.push_back(std::move(run));
    changed_.notify_all();
  }
}

}  // namespace ape
