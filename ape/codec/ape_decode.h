#pragma once

#include "ape/codec/job_result.h"

namespace ape {

// Decodes an APE file of any version into the WAV file it was made from:
// the stored WAV header (or the canonical one), the PCM, the terminating
// data. output "-" writes to standard output; a named output appears only
// when complete. Frames that fail their check are delivered as silence and
// listed; the status is then kJobFramesFailed.
JobResult DecodeApeFile(const char* input, const char* output, const ProgressFn& progress = nullptr);

// Decodes every frame of an APE file and counts those that fail.
JobResult VerifyApeFile(const char* input, const ProgressFn& progress = nullptr);

}  // namespace ape
