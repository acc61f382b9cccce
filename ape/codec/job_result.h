#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ape/container/wav_header_check.h"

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
  // What a ratio is taken against when it is not the input file's size
  // (an input in another compressed format: its audio as a WAV file).
  int64_t ratioBaseBytes = -1;
  int32_t sampleRate = 0;
  double seconds = 0;  // wall time the job took, set by whoever runs it
  // Things worth a warning that did not stop the job (tags a format
  // could not carry), one line each.
  std::vector<std::string> notes;

  // Decoding and verifying, what the reports need besides the frames:
  // the file's frame length, and the part of its blocks the job went
  // through ([firstBlock, endBlock): the whole file unless a part was asked).
  int32_t blocksPerFrame = 0;
  int64_t totalBlocks = 0;
  int64_t firstBlock = 0;
  int64_t endBlock = 0;
  bool wroteAudio = false;  // failed frames went into the output as silence
  // A file that ends before its frames (or the WAV data after them) do:
  // the bytes missing, and the frame it ends inside (-1: the frames are
  // all there, or the header does not tell). That frame and every later
  // one are lost.
  int64_t missingBytes = 0;
  int32_t firstLostFrame = -1;
  int32_t totalFrames = 0;
  // Where the stored WAV header disagrees with the APE header.
  std::vector<WavHeaderMismatch> headerMismatches;

  // The blocks [first, end) of a frame of the file.
  std::pair<int64_t, int64_t> FrameSpan(int32_t frame) const;
};

// The problems of a decoding or verifying job, one line each, for
// messages: each failed frame with its time, a cut file with what is
// missing, each disagreement of the stored WAV header (which decoding
// writes as stored). Frames lost to a cut are told by the cut's line, not
// one by one.
std::vector<std::string> DescribeProblems(const JobResult& result);

// A failed job's result: status kJobError with its one-line message.
inline JobResult JobError(std::string message) {
  JobResult result;
  result.status = kJobError;
  result.message = std::move(message);
  return result;
}

// Progress callback: amount done and total (total < 0: unknown), in the
// job's own unit (bytes or blocks).
using ProgressFn = std::function<void(int64_t done, int64_t total)>;

}  // namespace ape
