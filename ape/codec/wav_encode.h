#pragma once
#include <cstdint>

#include "ape/codec/job_result.h"
#include "ape/encoder/ape_compress_api.h"

namespace ape {

// Encodes a WAV file (or standard input for "-") into an APE file through
// the encoder library's C entry points. Everything before the samples is
// stored as the WAV header and everything after them as terminating data,
// so decoding gives back the input byte for byte. threads > 1 codes frames
// on that many threads when the entry points offer it; the file is the same.
JobResult EncodeWavFile(const char* input, const char* output, int32_t compressionLevel,
                        const ApeCompressApi& api, const ProgressFn& progress = nullptr,
                        int32_t threads = 1);

}  // namespace ape
