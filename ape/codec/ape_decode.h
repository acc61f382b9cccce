#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "ape/codec/job_result.h"
#include "ape/codec/position.h"
#include "ape/output/output_file.h"

namespace ape {

class Decoder;

// How a decoding job runs and writes its output.
struct DecodeOptions {
  // > 1: frames of current-format files are decoded on that many threads,
  // each with its own decoder; the output is the same as with one thread
  // and memory stays at a few frames per thread.
  int32_t threads = 1;
  // An existing regular output file may be replaced (-f).
  bool force = false;
  // The part to decode, [skip, until) (unset: the start, the end), found
  // through the decoder's own seek. A part comes out as a WAV file of its
  // own, with a canonical header.
  std::optional<Position> skip = std::nullopt;
  std::optional<Position> until = std::nullopt;
};

// Decodes an APE file of any version (input "-": standard input, or
// another stream, read to its end first) into the WAV file it was made
// from: the stored WAV header (or the canonical one), the PCM, the
// terminating data. output "-" writes to standard output; a named output is
// written through the output layer (ape/output/output_file.h): it appears
// only when complete, an existing file is kept unless forced, a device or
// FIFO is written in place, and the input itself is refused.
// Frames that fail their check are delivered as silence and listed; a file
// cut short, or whose stored WAV header disagrees with its APE header, is
// reported as damaged (see JobResult); damage gives the status
// kJobFramesFailed. A file the decoder refuses (a version or level it does
// not know) is an error naming the reason.
JobResult DecodeApeFile(const char* input, const char* output, const DecodeOptions& options = {},
                        const ProgressFn& progress = nullptr);

// Decodes an APE file as DecodeApeFile does and compares the result with
// the file `original` (the WAV file it was made from): kJobOk when they are
// the same byte for byte; an error naming the difference otherwise.
JobResult CompareApeFile(const char* input, const char* original, int32_t threads = 1);

// What a decode writes into: the bytes of the WAV file in order. Commit
// comes once after the last byte of a decode that did not fail.
class DecodeSink {
 public:
  virtual ~DecodeSink() = default;
  virtual bool Write(const void* data, size_t bytes) = 0;
  virtual bool Commit() = 0;
  // Why the last Write or Commit failed, one line naming the output.
  virtual std::string Failure() const { return "cannot write the output"; }
  // Called once the input is open, before any Write: the library's decoder
  // on it (what its header says, its tag, the stored WAV header and
  // trailer), for outputs that carry more than the WAV file's bytes.
  virtual void Opened(Decoder& /*decoder*/) {}
  // Whether the sink needs the trailer at Opened: a stream input is then
  // kept whole first instead of being decoded as it comes.
  virtual bool NeedsTrailerFirst() const { return false; }
};

// A sink that writes into an output of the output layer and commits it.
class OutputFileSink final : public DecodeSink {
 public:
  explicit OutputFileSink(std::unique_ptr<OutputFile> file) : file_(std::move(file)) {}
  bool Write(const void* data, size_t bytes) override { return file_->Write(data, bytes); }
  bool Commit() override { return file_->Commit(); }
  std::string Failure() const override { return file_->Error(); }

 private:
  std::unique_ptr<OutputFile> file_;
};

// DecodeApeFile into a caller's sink (another output format, a comparison).
JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const DecodeOptions& options,
                          const ProgressFn& progress = nullptr);
JobResult DecodeApeToSink(const char* input, DecodeSink* sink, const ProgressFn& progress = nullptr,
                          int32_t threads = 1);

// Decodes every frame of an APE file (or of the part asked) and reports as
// decoding does, writing nothing.
JobResult VerifyApeFile(const char* input, const DecodeOptions& options, const ProgressFn& progress = nullptr);
JobResult VerifyApeFile(const char* input, const ProgressFn& progress = nullptr, int32_t threads = 1);

}  // namespace ape
