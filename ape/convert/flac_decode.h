#pragma once
#include <cstdint>

#include "ape/codec/job_result.h"

namespace ape {

struct FlacDecodeOptions {
  int32_t threads = 1;
  ProgressFn progress;
  bool replaceExisting = false;  // an existing output may be replaced (-f)
};

// Decodes an APE file into a FLAC file (output "-": standard output)
// through libFLAC at its default level, the stream's MD5 signature set, and
// the APE tag mapped to Vorbis comments, pictures and a cue sheet. Frames
// that fail their check are written as silence and listed, as for WAV
// output; the file appears only when complete. Tags FLAC cannot carry are
// listed in the result's notes.
JobResult DecodeApeToFlac(const char* input, const char* output, const FlacDecodeOptions& options);

// Whether this build writes FLAC at all (it needs libFLAC).
bool CanWriteFlac();

}  // namespace ape
