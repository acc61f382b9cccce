#pragma once
// Frames decoded ahead on worker threads and handed out in order.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ape::api {

struct DecodedFrame {
  int32_t frame = 0;
  std::vector<uint8_t> pcm;
  int32_t code = 0;  // the decoder's result for the frame
};

class FramePipeline {
 public:
  // workers[i] runs on thread i only. Frames [first, end) are decoded, at
  // most `window` of them ahead of the one taken last. A worker fills
  // *out, whose pcm is a buffer of a frame handed out before (or empty):
  // buffers go round rather than being allocated, zeroed and faulted in
  // for every frame.
  using Worker = std::function<void(int32_t frame, DecodedFrame* out)>;
  FramePipeline(std::vector<Worker> workers, int32_t first, int32_t end, int32_t window);
  ~FramePipeline();
  FramePipeline(const FramePipeline&) = delete;
  FramePipeline& operator=(const FramePipeline&) = delete;

  // The next frame in order (waits for it); false past the last. The
  // buffer *frame held before goes back to the workers.
  bool Next(DecodedFrame* frame);

 private:
  void Work(size_t worker);

  std::vector<Worker> workers_;
  int32_t end_;
  int32_t window_;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable free_;
  std::vector<std::optional<DecodedFrame>> slots_;
  std::vector<std::vector<uint8_t>> spare_;  // buffers of frames handed out
  int32_t first_;
  int32_t next_;   // next frame to hand to a worker
  int32_t taken_;  // next frame Next() gives
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ape::api
