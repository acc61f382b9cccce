#pragma once
// The PCM of an APE file, decoded through the library and handed on in
// order, for jobs that read the audio without writing it anywhere.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "ape/codec/job_result.h"
#include "ape/gain/loudness_meter.h"

namespace ape {

struct ApePcmConsumer {
  // Called once before any PCM with the stream's layout and length; false
  // (with *error set) stops the job with that error.
  std::function<bool(const PcmLayout& layout, int64_t totalBlocks, std::string* error)> begin;
  // Called with each run of blocks; false stops the job with `*error`.
  std::function<bool(const uint8_t* pcm, size_t blocks, std::string* error)> add;
};

// Decodes `path` on up to `threads` threads. A frame that fails is handed
// on as the silence it decodes to and listed in the result (status
// kJobFramesFailed, with the frame layout for DescribeProblems), as is a
// file cut short. A file that is no APE file, or that no decoder reads, is
// an error naming it.
JobResult DecodeApePcm(const std::string& path, int32_t threads, const ApePcmConsumer& consumer);

}  // namespace ape
