#pragma once
#include <cstdint>

#include "ape/codec/ape_decode.h"
#include "ape/codec/job_result.h"

namespace ape {

// Decodes an APE file or a part of one (options.skip/until) into a FLAC
// file (output "-": standard output) through libFLAC at its default level,
// the stream's MD5 signature set, written through the output layer as
// DecodeApeFile writes (options.force). A whole file's APE tag becomes
// Vorbis comments, pictures and a cue sheet; a part keeps the tag but its
// Cuesheet, whose positions would be wrong. Frames that fail their check
// are written as silence and listed, as for WAV output. Tags FLAC cannot
// carry are listed in the result's notes. (CUE tracks: track_decode.h.)
JobResult DecodeToFlac(const char* input, const char* output, const DecodeOptions& options,
                       const ProgressFn& progress = nullptr);

// Whether this build writes FLAC at all (it needs libFLAC).
bool CanWriteFlac();

}  // namespace ape
