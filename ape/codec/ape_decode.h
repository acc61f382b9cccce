#pragma once

#include <cstddef>

#include "ape/codec/job_result.h"

namespace ape {

// Decodes an APE file of any version into the WAV file it was made from:
// the stored WAV header (or the canonical one), the PCM, the terminating
// data. output "-" writes to standard output; a named output appears only
// when complete. Frames that fail their check are delivered as silence and
// listed; the status is then kJobFramesFailed.
// threads > 1 decodes frames of current-format files on that many threads,
// each with its own decoder; the output is the same as with one thread and
// memory stays at a few frames per thread.
JobResult DecodeApeFile(const char* input, const char* output, const ProgressFn& progress = nullptr,
                        int32_t threads = 1);

// Decodes an APE file as DecodeApeFile does and compares the result with
// the file `original` (the WAV file it was made from): kJobOk when they are
// the same byte for byte; an error naming the difference otherwise.
JobResult CompareApeFile(const char* input, const char* original, int32_t threads = 1);

// What a decode writes into: the bytes of the WAV file in order. Commit
// comes once after the last byte of a decode that did not fail.
class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  virtual bool Commit() = 0;
};

// DecodeApeFile into a caller's sink (another output format, a comparison).
JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const ProgressFn& progress = nullptr,
                          int32_t threads = 1);

// Decodes every frame of an APE file and counts those that fail.
JobResult VerifyApeFile(const char* input, const ProgressFn& progress = nullptr, int32_t threads = 1);

}  // namespace ape
