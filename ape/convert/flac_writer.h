#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/convert/flac_metadata.h"
#include "ape/convert/pcm_format.h"

namespace ape {

class OutputFile;

// Encodes PCM into a FLAC stream through libFLAC at its default level (5),
// with Vorbis comments, pictures, a cue-sheet block, the WAV file's chunks
// (APPLICATION blocks of id "riff") and 8 KiB of padding for later tag
// edits. libFLAC goes back to the stream's start at the end
// to set the MD5 signature and the length, so the output must be able to
// seek for them to be set; on a pipe they stay unset, as with `flac -c`.
class FlacWriter {
 public:
  // nullptr with the reason in *error. totalBlocks is the length when it
  // is known (0 otherwise). Metadata libFLAC refuses (a comment that is
  // not UTF-8, a cue sheet that breaks its rules) is left out and said in
  // *notes; a refused cue-sheet block is stored as a CUESHEET comment.
  static std::unique_ptr<FlacWriter> Create(OutputFile* output, const PcmFormat& format, uint64_t totalBlocks,
                                            const FlacMetadata& metadata, std::vector<std::string>* notes,
                                            std::string* error);
  virtual ~FlacWriter() = default;
  // Samples as APE and WAV files hold them (interleaved little-endian,
  // 8-bit unsigned), in runs of any length.
  virtual bool Write(const uint8_t* pcm, size_t bytes) = 0;
  // Encodes what is left and completes the stream (not the output file,
  // which the caller commits).
  virtual bool Finish() = 0;
  virtual const std::string& Error() const = 0;
};

}  // namespace ape
