#pragma once
// Decoding one track of a CUE sheet (apetool decode 'SHEET.cue|N'), from an
// album image in any format apetool reads.
#include "ape/album/track_output.h"
#include "ape/codec/ape_decode.h"
#include "ape/codec/cue_address.h"
#include "ape/codec/job_result.h"

namespace ape {

// Decodes track N of "SHEET.cue|N" or "album.ape|N" (N = 0 or no "|": the
// whole image), or the part of it options.skip and options.until select
// (counted from the track's start), into a WAV file with a canonical header
// describing it, or a FLAC file tagged from the sheet as `apetool split`
// tags a track. output "-" writes to standard output; a named output is
// written as DecodeApeFile writes it (neither the sheet nor its image can be
// the output). Frames of an APE image that fail their check are written as
// silence and listed.
JobResult DecodeAlbumTrack(const char* address, const char* output, TrackFormat format,
                           const DecodeOptions& options = {}, const ProgressFn& progress = nullptr);

}  // namespace ape
