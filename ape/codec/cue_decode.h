#pragma once
#include <string>

#include "ape/codec/ape_decode.h"
#include "ape/codec/job_result.h"

namespace ape {

// True when an input names a CUE sheet ("SHEET.cue" or "SHEET.cue|N", the
// extension in any case) or a track of one ("album.ape|N": the sheet in the
// APE file's tag) rather than a whole APE file. Addresses are split by
// cue::ParseTrackAddress.
bool IsCueAddress(const char* input);

// Why a command line's input is not a usable address, as one line naming
// it: the text after its last "|" is no track number ("abc", "1x", "",
// "-1", past 2^31 - 1) and the whole text names no existing file. "" when
// the input is fine ("|0", like no "|N", is the whole file).
std::string TrackAddressProblem(const std::string& input);

// Decodes one track of a CUE sheet ("SHEET.cue|N" or "album.ape|N"; no
// track number: the whole audio file) into a WAV file with a canonical header
// describing the track. output "-" writes to standard output; a named output
// is written as DecodeApeFile writes it (neither the sheet nor its audio file
// can be the output). Frames that fail their check are written as silence
// and listed.
JobResult DecodeCueTrack(const char* address, const char* output, const DecodeOptions& options = {},
                         const ProgressFn& progress = nullptr);

// The same track's WAV bytes into a caller's sink (another output format);
// `output` is the file the sink writes, checked as above.
JobResult DecodeCueTrackToSink(const char* address, const char* output, DecodeSink* sink,
                               const DecodeOptions& options = {}, const ProgressFn& progress = nullptr);

}  // namespace ape
