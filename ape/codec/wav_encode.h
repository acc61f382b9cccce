#pragma once
#include <cstdint>

#include "ape/codec/job_result.h"
#include "ape/encoder/ape_compress_api.h"

namespace ape {

// How an encoding job runs and writes its output.
struct EncodeOptions {
  int32_t compressionLevel = 2000;
  // > 1: frames are coded on that many threads when the entry points offer
  // it; the file is the same.
  int32_t threads = 1;
  // An existing regular output file may be replaced (-f).
  bool force = false;
};

// Encodes a WAV file (or standard input for "-") into an APE file through
// the encoder library's C entry points. Everything before the samples is
// stored as the WAV header and everything after them as terminating data,
// so decoding gives back the input byte for byte. The output is refused
// before anything is read when it is the input, a device or FIFO, or an
// existing file without force; it appears only when complete.
JobResult EncodeWavFile(const char* input, const char* output, const EncodeOptions& options,
                        const ApeCompressApi& api, const ProgressFn& progress = nullptr);

}  // namespace ape
