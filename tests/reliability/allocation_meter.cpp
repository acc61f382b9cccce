/*
 * Replaces the global operator new and delete to measure the heap use of the process. They go
 * through Allocate and Release, which count live bytes at all times; constructing an
 * AllocationMeter takes that count as its base and starts tracking the peak and the largest
 * request, and destroying it stops this. The counters are process-wide, so a second meter would
 * restart the figures of the first.
 */
#include "allocation_meter.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace reliability {
namespace {

std::atomic<bool> g_on{false};
std::atomic<long long> g_live{0};
std::atomic<long long> g_base{0};
std::atomic<long long> g_peak{0};
std::atomic<size_t> g_largest{0};

void* Allocate(size_t size) {
  // malloc may return null for size 0, which the callers would take for a failure.
  void* p = std::malloc(size == 0 ? 1 : size);
  if (p == nullptr) return nullptr;
  // Counts the usable size, not the requested one, because Release has just the pointer and must
  // subtract the same amount. fetch_add returns the old total, hence the second addition.
  const long long now = g_live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                        static_cast<long long>(malloc_usable_size(p));
  if (g_on.load(std::memory_order_relaxed)) {
    long long peak = g_peak.load();
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // value.
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    size_t largest = g_largest.load();
    while (size > largest && !g_largest.compare_exchange_weak(largest, size)) {
    }
  }
  return p;
}

void Release(void* p) {
  if (p == nullptr) return;
  g_live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

AllocationMeter::AllocationMeter() {
  g_base = g_live.load();
  g_peak = g_base.load();
  g_largest = 0;
  g_on = true;
}

AllocationMeter::~AllocationMeter() { g_on = false; }

size_t AllocationMeter::PeakBytes() const {
  const long long above = g_peak.load() - g_base.load();
  return above > 0 ? static_cast<size_t>(above) : 0;
}

size_t AllocationMeter::LargestRequest() const { return g_largest.load(); }

}  // namespace reliability

void* operator new(size_t size) {
  void* p = reliability::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new[](size_t size) {
  void* p = reliability::Allocate(size);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return reliability::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return reliability::Allocate(size); }
void operator delete(void* p) noexcept { reliability::Release(p); }
void operator delete[](void* p) noexcept { reliability::Release(p); }
void operator delete(void* p, size_t) noexcept { reliability::Release(p); }
void operator delete[](void* p, size_t) noexcept { reliability::Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { reliability::Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { reliability::Release(p); }
