#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_format.h"
#include "ape/convert/tag_items.h"

namespace ape {

// Audio read from a file of another format, as an APE file will hold it.
class PcmSource {
 public:
  virtual ~PcmSource() = default;

  // Reads up to `blocks` blocks into `out` (blocks x block align bytes).
  // Returns the blocks read, 0 at the end, -1 on a failure (Error() says
  // why). A source that ends short of the length it announced, or whose
  // checksum does not match, fails at its end.
  virtual int64_t Read(uint8_t* out, int64_t blocks) = 0;
  // After the end: bytes that follow the samples in the source file and
  // belong to it (a WAV file's trailing chunks, also those a FLAC file
  // keeps); most formats have none.
  virtual std::vector<uint8_t> TrailingBytes() { return {}; }
  // Places reading at `block` (from 0, at most TotalBlocks()) without
  // decoding what lies before it. False when the source cannot (a stream,
  // or a format read only in order); the caller then reads up to it. A
  // checksum over the whole stream is no longer checked after a seek.
  virtual bool Seek(int64_t /*block*/) { return false; }

  InputKind Kind() const { return kind_; }
  const PcmFormat& Format() const { return format_; }
  // Blocks the source announces, or -1 when it does not say.
  int64_t TotalBlocks() const { return totalBlocks_; }
  // The WAV header to store: a WAV file's own bytes before the samples (a
  // FLAC file's when it keeps them, as `flac --keep-foreign-metadata`
  // does); empty for other formats, whose APE files get a canonical header.
  const std::vector<uint8_t>& WavHeader() const { return wavHeader_; }
  // The source's tags as APE items, and what of them could not be carried.
  const TagItems& Tags() const { return tags_; }
  const std::vector<std::string>& TagNotes() const { return tagNotes_; }
  const std::string& Error() const { return error_; }

 protected:
  InputKind kind_ = InputKind::Unknown;
  PcmFormat format_;
  int64_t totalBlocks_ = -1;
  std::vector<uint8_t> wavHeader_;
  TagItems tags_;
  std::vector<std::string> tagNotes_;
  std::string error_;
};

class ByteInput;

struct SourceOptions {
  // The audio file a Cuesheet made from a FLAC cue-sheet block names.
  std::string sheetAudioName = "CDImage.ape";
};

// Opens `name` ("-": standard input) by its content. nullptr with a
// one-line reason in *error when it cannot be read or cannot become an APE
// file (more than two channels, floating-point or more than 24-bit
// samples); the reason names the input.
std::unique_ptr<PcmSource> OpenPcmSource(const char* name, const SourceOptions& options, std::string* error);

// The readers behind OpenPcmSource, each on an input of its kind.
std::unique_ptr<PcmSource> OpenWavSource(std::unique_ptr<ByteInput> input, std::string* error);
std::unique_ptr<PcmSource> OpenFlacSource(std::unique_ptr<ByteInput> input, const SourceOptions& options,
                                          std::string* error);
std::unique_ptr<PcmSource> OpenSndfileSource(std::unique_ptr<ByteInput> input, InputKind kind, std::string* error);
std::unique_ptr<PcmSource> OpenWavPackSource(std::unique_ptr<ByteInput> input, std::string* error);

}  // namespace ape
