#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ape {

// Runs the numbered tasks 0..count-1 on worker threads and hands their
// results to `consume` on the calling thread in task order. Each worker
// owns its state (workers[i] is called only from worker thread i). At most
// `window` results are decoded ahead of the one being consumed, so memory
// stays at `window` task results whatever the count. `consume` returning
// false stops the run: no new task starts and Run returns false.
template <class Result>
bool RunOrdered(std::vector<std::function<Result(int64_t)>>& workers, int64_t count, int32_t window,
                const std::function<bool(int64_t, Result&)>& consume) {
  if (window < 1) window = 1;
  std::mutex mutex;
  std::condition_variable resultReady;
  std::condition_variable slotFree;
  std::vector<std::optional<Result>> slots(static_cast<size_t>(window));
  int64_t next = 0;      // next task to hand out
  int64_t consumed = 0;  // tasks handed to consume
  bool stop = false;

  auto work = [&](size_t w) {
    for (;;) {
      int64_t task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        slotFree.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        if (stop || next >= count) return;
        task = next++;
      }
      Result result = workers[w](task);
      {
        std::lock_guard<std::mutex> lock(mutex);
        slots[static_cast<size_t>(task % window)].emplace(std::move(result));
      }
      resultReady.notify_one();
    }
  };

  std::vector<std::thread> threads;
  threads.reserve(workers.size());
  for (size_t w = 0; w < workers.size(); ++w) threads.emplace_back(work, w);

  bool ok = true;
  for (int64_t task = 0; task < count && ok; ++task) {
    std::optional<Result>& slot = slots[static_cast<size_t>(task % window)];
    Result result;
    {
      std::unique_lock<std::mutex> lock(mutex);
      resultReady.wait(lock, [&] { return slot.has_value(); });
      result = std::move(*slot);
      slot.reset();
      consumed = task + 1;
    }
    slotFree.notify_all();
    ok = consume(task, result);
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
  }
  slotFree.notify_all();
  for (std::thread& t : threads) t.join();
  return ok;
}

}  // namespace ape
