#pragma once
#include <cstdint>

#include "ape/codec/job_result.h"
#include "ape/convert/tag_items.h"
#include "ape/macdll/ape_compress_api.h"

namespace ape {

struct AudioEncodeOptions {
  int32_t compressionLevel = 2000;
  int32_t threads = 1;
  // An existing regular output file may be replaced (-f).
  bool force = false;
  // Items set over the input's own tags (an empty value removes one).
  TagItems tags;
  ProgressFn progress;
};

// Encodes an audio file of any kind apetool reads (WAV, FLAC, AIFF, Wave64,
// RF64, CAF, WavPack; "-" for standard input), told by its content, into
// an APE file through the encoder library's C entry points. A WAV file is
// stored so that decoding gives it back byte for byte; other formats get a
// canonical WAV header. The input's tags become the APE tag, written with
// the file, so the file never appears without them. Inputs an APE file
// cannot hold are refused before anything is written, and so is an output
// that is the input or an existing file without force. output "-" is
// standard output; it, a FIFO or a device gets the whole file once it is
// complete. Tags the APE tag cannot carry are listed in the result's notes.
JobResult EncodeAudioFile(const char* input, const char* output, const ApeCompressApi& api,
                          const AudioEncodeOptions& options);

// The items of `base` with `overrides` set over them by name (case
// folded); an override with an empty value removes the item.
TagItems MergeTagItems(TagItems base, const TagItems& overrides);

}  // namespace ape
