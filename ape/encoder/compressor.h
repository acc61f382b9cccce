#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/frame_encoder.h"
#include "ape/encoder/frame_pipeline.h"
#include "ape/encoder/header_writer.h"
#include "ape/output/output_file.h"
#include "ape/output/scratch_file.h"

namespace ape {

struct EncoderOptions {
  // 3930..3990. Only 3990 is offered to users; the older versions exist so
  // that every decoder band can be exercised.
  int32_t version = 3990;
  int32_t compressionLevel = 2000;
  // 0: the version's usual frame size. Honoured only from 3980 on, where
  // the header records it; older layouts imply theirs.
  int32_t blocksPerFrame = 0;
};

// Streams PCM into an APE file: Start, AddData any number of times, Finish.
// Memory stays at about a frame whatever the input length: coded frames
// wait in a scratch file until the header, whose seek table they decide,
// can be written. The output appears only when Finish succeeds, replacing
// an existing regular file of that name unless told to keep it; a device,
// FIFO or socket is refused (the file is written after its frames, with
// the header first). A failure or a compressor destroyed before Finish
// leaves no file behind and an existing one untouched.
class Compressor {
 public:
  Compressor();
  ~Compressor();

  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // maxAudioBytes: the PCM bytes to come, or -1 when unknown. headerBytes
  // -1 stores no WAV header (the decoder then makes the canonical one);
  // otherwise headerData's headerBytes bytes are stored as the WAV header.
  int32_t Start(const char* outputName, const WaveFormatEx* format, int64_t maxAudioBytes,
                const EncoderOptions& options, const void* headerData, int32_t headerBytes);
  // The same into an output opened already (a caller's sink), named
  // `outputName` in messages; its frames wait in the temporary folder.
  int32_t Start(std::unique_ptr<OutputFile> output, const char* outputName, const WaveFormatEx* format,
                int64_t maxAudioBytes, const EncoderOptions& options, const void* headerData, int32_t headerBytes);
  // Interleaved PCM in the Start format; need not end on a block boundary.
  int32_t AddData(const uint8_t* data, int32_t bytes);
  // terminatingData's terminatingBytes bytes follow the frames; the first
  // wavTerminatingBytes of them are the WAV file's trailing bytes. Bytes of
  // an incomplete last block count as trailing bytes too.
  int32_t Finish(const uint8_t* terminatingData, int32_t terminatingBytes, int32_t wavTerminatingBytes);

  int64_t AudioBytesAccepted() const { return accepted_; }

  // Frames are coded on this many threads (before Start; default 1). The
  // file is the same whatever the count.
  void SetThreads(int32_t threads) { threads_ = threads < 1 ? 1 : threads; }

  // Whether an existing regular file of the output's name may be replaced
  // (before Start; default yes: whoever names the file asked for it).
  void SetReplaceExisting(bool replace) { replaceExisting_ = replace; }

  // After a Start or Finish that failed on the output file: one line
  // naming it and the system's reason.
  const std::string& OutputError() const { return outputError_; }

 private:
  enum class State { Idle, Started, Finished, Failed };

  int32_t Fail(int32_t code);
  int32_t Begin(std::unique_ptr<OutputFile> output, const char* outputName, const WaveFormatEx* format,
                int64_t maxAudioBytes, const EncoderOptions& options, const void* headerData, int32_t headerBytes);
  int32_t EncodePending(int32_t blocks);
  // Puts a coded frame in place after the ones before it. With threads it
  // runs on the pipeline's workers, one call at a time, in frame order.
  int32_t CommitFrame(const std::vector<uint8_t>& coded, int32_t blocks);
  bool AppendLogical(const uint8_t* data, size_t bytes);
  bool FlushLogical();
  int32_t WriteOutput(const std::vector<uint8_t>& trailing, uint32_t wavTerminatingBytes);

  State state_ = State::Idle;
  int32_t failure_ = 0;
  StreamLayout layout_;
  int32_t blockAlign_ = 0;
  int64_t maxAudioBytes_ = -1;
  int64_t accepted_ = 0;
  std::vector<uint8_t> wavHeader_;
  std::unique_ptr<FrameEncoder> frameEncoder_;
  int32_t threads_ = 1;
  bool replaceExisting_ = true;
  std::string outputError_;
  std::unique_ptr<FramePipeline> pipeline_;  // with more than one thread
  std::unique_ptr<OutputFile> output_;
  std::unique_ptr<ScratchFile> scratch_;
  // A regular file the compressor opened, with the audio's length known:
  // the frames go straight into it after a header of the size their
  // predicted count gives (no scratch file), so that Finish has only the
  // header left to write. An input that ends early (fewer frames, a
  // shorter header) has its file made again from the frames read back.
  bool direct_ = false;
  int32_t predictedFrames_ = 0;
  uint32_t predictedHeaderBytes_ = 0;
  std::string outputName_;

  std::vector<uint8_t> pending_;  // PCM of the frame being collected
  size_t pendingBytes_ = 0;
  std::vector<uint8_t> coded_;    // one coded frame, logical order
  std::vector<uint64_t> framePositions_;
  uint64_t logicalBytes_ = 0;     // frame data produced so far
  uint8_t partialWord_[4] = {};
  size_t partialBytes_ = 0;
  std::vector<uint8_t> staging_;  // file-order bytes on their way out
};

}  // namespace ape
