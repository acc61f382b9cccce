#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ape {

// Exit statuses of the whole-file jobs.
enum JobStatus : int { kJobOk = 0, kJobError = 1, kJobFramesFailed = 2 };

struct JobResult {
  int status = kJobOk;
  std::string message;  // one line, set when status is kJobError
  // Decoding and verifying: frames of the file, and those that failed
  // their check (the first few thousand listed, all counted).
  int32_t framesChecked = 0;
  int32_t framesFailed = 0;
  std::vector<int32_t> failedFrames;
  // The audio a job went through, for its summary line (blocks < 0: unknown).
  int64_t audioBlocks = -1;
  int32_t sampleRate = 0;
  double seconds = 0;  // wall time the job took, set by whoever runs it
  // Things worth a warning that did not stop the job (tags a format
  // could not carry), one line each.
  std::vector<std::string> notes;
};

// Progress callback: amount done and total (total < 0: unknown), in the
// job's own unit (bytes or blocks).
using ProgressFn = std::function<void(int64_t done, int64_t total)>;

}  // namespace ape
