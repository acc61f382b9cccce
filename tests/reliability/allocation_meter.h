#pragma once
// Counts what operator new hands out in this process, so that a test can
// bound the memory a piece of work takes: the peak of live bytes above the
// level at Start() and the largest single request.
#include <cstddef>

namespace reliability {

class AllocationMeter {
 public:
  AllocationMeter();   // starts measuring
  ~AllocationMeter();  // stops
  size_t PeakBytes() const;     // live bytes above the start level, at most
  size_t LargestRequest() const;
};

}  // namespace reliability
