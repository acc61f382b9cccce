#pragma once

#include "ape/codec/job_result.h"

namespace ape {

// True when an input names a CUE sheet ("SHEET.cue" or "SHEET.cue|N", the
// extension in any case) rather than an APE file.
bool IsCueAddress(const char* input);

// Decodes one track of a CUE sheet ("SHEET.cue|N"; N = 0 or no "|": the whole
// audio file) into a WAV file with a canonical header describing the track.
// output "-" writes to standard output; a named output appears only when
// complete. Frames that fail their check are written as silence and listed.
JobResult DecodeCueTrack(const char* address, const char* output, const ProgressFn& progress = nullptr);

}  // namespace ape
