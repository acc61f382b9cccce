/*
 * PCM bytes gathered by AddData fill one frame-sized buffer, which is coded and appended to a
 * growing run of frame data, on the caller's thread or through a worker pipeline. The frame data
 * goes into the final file behind reserved space for a header, or into a scratch file, and Finish
 * then supplies the real header, trailing bytes and commit. State moves from Idle to Started, then
 * to Finished or Failed. Both coding paths meet in CommitFrame, so frame positions, the logical
 * byte count and the half-filled output word advance in frame order.
 */
#include "ape/encoder/compressor.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "ape/encoder/compress_error.h"

namespace ape {
namespace {
// The seek table takes 4 bytes per frame and its length is stored in 32
// bits; far below that, a stored header and the table stay addressable.
constexpr int32_t kMaxFrames = int32_t{1} << 28;
constexpr int32_t kMaxHeaderBytes = std::numeric_limits<int32_t>::max() / 2;
// Upper bound on the PCM of one frame, 67,108,864 bytes. Begin checks it before sizing the frame
// buffers, of which a pipeline may hold several.
constexpr size_t kMaxFrameBytes = size_t{1} << 26;
constexpr size_t kCopyChunk = size_t{1} << 16;
// Frames go straight into the output only while the header's room for the
// announced length stays small: a length announced far beyond the audio
// would otherwise cost a large run of zeros before the file is laid out
// again from the scratch copy.
constexpr int64_t kMaxDirectFrames = int64_t{1} << 18;

// The version limit on level 5000 is not tested here; Begin adds it.
bool ValidLevel(int32_t level) {
  return level == 1000 || level == 2000 || level == 3000 || level == 4000 || level == 5000;
}
}  // namespace

Compressor::Compressor() = default;
Compressor::~Compressor() = default;  // the output file discards itself

// Ends a started stream for good: later AddData and Finish calls return the same code from
// failure_. The error text has to be taken before output_ and scratch_ are reset, and text already
// stored by a more specific step is kept. Begin returns its errors without coming here, so a
// failed Start stays Idle and can be tried again.
int32_t Compressor::Fail(int32_t code) {
  // The workers hand frames to the output: they stop first.
  pipeline_.reset();
  // The file that failed says how.
  if (outputError_.empty() && output_ != nullptr) outputError_ = output_->Error();
  if (outputError_.empty() && scratch_ != nullptr) outputError_ = scratch_->Error();
  state_ = State::Failed;
  failure_ = code;
  output_.reset();
  scratch_.reset();
  pending_.clear();
  pending_.shrink_to_fit();
  return code;
}

int32_t Compressor::Start(const char* outputName, const WaveFormatEx* format, int64_t maxAudioBytes,
                          const EncoderOptions& options, const void* headerData, int32_t headerBytes) {
  return Begin(nullptr, outputName, format, maxAudioBytes, options, headerData, headerBytes);
}

int32_t Compressor::Start(std::unique_ptr<OutputFile> output, const char* outputName, const WaveFormatEx* format,
                          int64_t maxAudioBytes, const EncoderOptions& options, const void* headerData,
                          int32_t headerBytes) {
  // Begin takes a null output to mean "open the file by name", so a caller's null has to be
  // refused here.
  if (output == nullptr) return ErrorCode::InvalidParameter;
  return Begin(std::move(output), outputName, format, maxAudioBytes, options, headerData, headerBytes);
}

int32_t Compressor::Begin(std::unique_ptr<OutputFile> output, const char* outputName, const WaveFormatEx* format,
                          int64_t maxAudioBytes, const EncoderOptions& options, const void* headerData,
                          int32_t headerBytes) {
  if (state_ != State::Idle) return CompressError::OutOfOrder;
  if (outputName == nullptr || format == nullptr || maxAudioBytes < -1 || headerBytes < -1 ||
      (headerBytes > 0 && headerData == nullptr)) {
    return ErrorCode::InvalidParameter;
  }
  // The block size must match exactly, for example 2 channels of 24 bits need nBlockAlign 6. The
  // rate limit keeps the later cast to int32_t from overflowing.
  if (format->wFormatTag != 1 || (format->nChannels != 1 && format->nChannels != 2) ||
      (format->wBitsPerSample != 8 && format->wBitsPerSample != 16 && format->wBitsPerSample != 24) ||
      format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8) || format->nSamplesPerSec == 0 ||
      format->nSamplesPerSec > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
    return CompressError::UnsupportedFormat;
  }
  if (options.version < 3930 || options.version > 3990) return CompressError::UnsupportedVersion;
  if (!ValidLevel(options.compressionLevel) || (options.compressionLevel == 5000 && options.version < 3950)) {
    return CompressError::UnsupportedLevel;
  }
  if (headerBytes > kMaxHeaderBytes) return CompressError::InputTooLarge;

  layout_ = StreamLayout{};
  layout_.version = options.version;
  layout_.compressionLevel = options.compressionLevel;
  layout_.channels = format->nChannels;
  layout_.sampleRate = static_cast<int32_t>(format->nSamplesPerSec);
  layout_.bitsPerSample = format->wBitsPerSample;
  layout_.blocksPerFrame = DefaultBlocksPerFrame(options.version);
  if (UsesDescriptorLayout(options.version) && options.blocksPerFrame != 0) {
    layout_.blocksPerFrame = options.blocksPerFrame;
  }
  blockAlign_ = format->nBlockAlign;
  // The sign test comes first because a negative count cast to size_t would become huge. With
  // 4-byte blocks, 1,000,000 blocks per frame (4,000,000 bytes) pass, while 20,000,000 (80,000,000
  // bytes) are refused.
  if (layout_.blocksPerFrame <= 0 ||
      static_cast<size_t>(layout_.blocksPerFrame) * static_cast<size_t>(blockAlign_) > kMaxFrameBytes) {
    return ErrorCode::InvalidParameter;
  }
  // Zero and -1 both leave wavHeader_ empty, but only -1 asks the decoder to make a header.
  layout_.createWavHeader = headerBytes < 0;

  FrameFormat frameFormat;
  frameFormat.version = options.version;
  frameFormat.compressionLevel = options.compressionLevel;
  frameFormat.channels = layout_.channels;
  frameFormat.bitsPerSample = layout_.bitsPerSample;
  try {
    frameEncoder_ = std::make_unique<FrameEncoder>(frameFormat);
    if (!frameEncoder_->Valid()) return CompressError::UnsupportedFormat;
    pipeline_.reset();
    // The callback runs CommitFrame on worker threads, so the output, frame positions and word
    // buffer are in their hands until the pipeline is drained or destroyed.
    if (threads_ > 1) {
      pipeline_ = std::make_unique<FramePipeline>(
          frameFormat, threads_, static_cast<size_t>(layout_.blocksPerFrame) * static_cast<size_t>(blockAlign_),
          [this](std::vector<uint8_t>& coded, int32_t n) { return CommitFrame(coded, n); });
      if (!pipeline_->Valid()) return CompressError::UnsupportedFormat;
    }
    wavHeader_.clear();
    if (headerBytes > 0) {
      const auto* header = static_cast<const uint8_t*>(headerData);
      wavHeader_.assign(header, header + headerBytes);
    }
    // The buffer's size, not just its capacity, is the frame size: AddData compares pendingBytes_
    // with it to know when a frame is full.
    pending_.resize(static_cast<size_t>(layout_.blocksPerFrame) * static_cast<size_t>(blockAlign_));
  } catch (const std::bad_alloc&) {
    return ErrorCode::InsufficientMemory;
  }
  layout_.wavHeaderBytes = static_cast<uint32_t>(wavHeader_.size());

  outputError_.clear();
  // The file is written in one pass at the end (header, then the frames
  // that waited in the scratch file), so a pipe or device will do. The
  // scratch file sits beside a regular file, else in the temporary folder.
  // A regular file this compressor opened, with the length announced, gets
  // the frames as they come after a header's room instead (see direct_).
  const bool ownOutput = output == nullptr;
  // ownOutput is taken before this line because the move leaves `output` null.
  output_ = output != nullptr ? std::move(output) : OpenOutput(outputName, OutputPolicy{replaceExisting_, false}, &outputError_);
  if (output_ == nullptr) return CompressError::InvalidOutputFile;
  const bool regular = output_->CanSeek() && std::strcmp(outputName, "-") != 0 && !output_->ResolvedPath().empty();
  const int64_t announcedBlocks = maxAudioBytes / blockAlign_;
  // Rounds up to whole frames without an addition that could overflow. For 1,000,002 bytes of
  // 4-byte blocks and 73,728 blocks per frame: 250,000 blocks, 3 full frames and 28,816 blocks
  // over, so 4 frames. The 2 odd bytes are not counted, since Finish moves them to the trailing
  // bytes.
  const int64_t announcedFrames = maxAudioBytes < 0 ? -1
                                                    : announcedBlocks / layout_.blocksPerFrame +
                                                          (announcedBlocks % layout_.blocksPerFrame != 0 ? 1 : 0);
  direct_ = ownOutput && regular && announcedFrames >= 0 && announcedFrames <= kMaxDirectFrames;
  outputName_ = outputName;
  if (direct_) {
    StreamLayout predicted = layout_;
    predicted.totalFrames = static_cast<int32_t>(announcedFrames);
    // Mirrors the empty frame Finish codes for a stream without audio in the older layout;
    // otherwise the prediction would miss by one.
    if (predicted.totalFrames == 0 && !UsesDescriptorLayout(layout_.version)) predicted.totalFrames = 1;
    predictedFrames_ = predicted.totalFrames;
    predictedHeaderBytes_ = HeaderBytes(predicted);
    try {
      // Zeros hold the header's place so that the first frame lands right behind it; WriteOutput
      // overwrites them once the seek table is known.
      const std::vector<uint8_t> placeholder(predictedHeaderBytes_);
      if (!output_->Write(placeholder.data(), placeholder.size())) {
        outputError_ = output_->Error();
        output_.reset();
        return CompressError::InvalidOutputFile;
      }
    } catch (const std::bad_alloc&) {
      output_.reset();
      return ErrorCode::InsufficientMemory;
    }
  } else {
    scratch_ = CreateScratchFile(regular ? output_->ResolvedPath() : std::string(), outputName, &outputError_);
    if (scratch_ == nullptr) {
      output_.reset();
      return CompressError::InvalidOutputFile;
    }
  }
  maxAudioBytes_ = maxAudioBytes;
  accepted_ = 0;
  pendingBytes_ = 0;
  framePositions_.clear();
  logicalBytes_ = 0;
  partialBytes_ = 0;
  // Set last, so an earlier return leaves the compressor Idle.
  state_ = State::Started;
  return ErrorCode::Success;
}

// A call refused for its arguments or for too much audio consumes nothing and leaves the stream
// open. A coding or write failure ends it through Fail.
int32_t Compressor::AddData(const uint8_t* data, int32_t bytes) {
  if (state_ == State::Failed) return failure_;
  if (state_ != State::Started) return CompressError::OutOfOrder;
  if (bytes < 0 || (bytes > 0 && data == nullptr)) return ErrorCode::InvalidParameter;
  // The call is refused whole: with 90 of 100 bytes accepted, 20 more are turned away without
  // taking the first 10.
  if (maxAudioBytes_ >= 0 && accepted_ + bytes > maxAudioBytes_) return CompressError::InputTooLarge;
  accepted_ += bytes;
  size_t left = static_cast<size_t>(bytes);
  while (left > 0) {
    // With a 100-byte frame buffer holding 80, a call of 150 bytes copies 20 and codes, copies 100
    // and codes, then keeps 30. A full buffer is coded at once, so there is room here on each pass
    // and the loop advances.
    const size_t n = std::min(left, pending_.size() - pendingBytes_);
    std::copy(data, data + n, pending_.data() + pendingBytes_);
    pendingBytes_ += n;
    data += n;
    left -= n;
    if (pendingBytes_ == pending_.size()) {
      const int32_t result = EncodePending(layout_.blocksPerFrame);
      if (result != ErrorCode::Success) return Fail(result);
      pendingBytes_ = 0;
    }
  }
  return ErrorCode::Success;
}

// Codes the first `blocks` blocks of pending_. With a pipeline, Success means only that the frame
// was queued; a failure in coding or writing it comes back from a later Submit or from Drain.
int32_t Compressor::EncodePending(int32_t blocks) {
  if (pipeline_ != nullptr) {
    // Submit moves the buffer away and may hand back a spare or an empty one, so the size is noted
    // first and restored afterwards.
    const size_t frameBytes = pending_.size();
    const int32_t result = pipeline_->Submit(&pending_, blocks);
    if (result != ErrorCode::Success) return result;
    try {
      pending_.resize(frameBytes);
    } catch (const std::bad_alloc&) {
      return ErrorCode::InsufficientMemory;
    }
    return ErrorCode::Success;
  }
  // Encode appends, so the previous frame must go; clearing keeps the capacity for reuse.
  coded_.clear();
  try {
    if (!frameEncoder_->Encode(pending_.data(), blocks, &coded_)) return CompressError::FrameFailed;
  } catch (const std::bad_alloc&) {
    return ErrorCode::InsufficientMemory;
  }
  return CommitFrame(coded_, blocks);
}

// Calls must not overlap, since nothing here takes a lock; the pipeline ensures that by letting
// one worker deliver at a time.
int32_t Compressor::CommitFrame(const std::vector<uint8_t>& coded, int32_t blocks) {
  if (layout_.totalFrames >= kMaxFrames) return CompressError::InputTooLarge;
  try {
    // The position is the logical offset before this frame is added. Frames of 10 and 7 bytes
    // start at 0 and 10, so a frame need not begin on a word boundary.
    framePositions_.push_back(logicalBytes_);
  } catch (const std::bad_alloc&) {
    return ErrorCode::InsufficientMemory;
  }
  if (!AppendLogical(coded.data(), coded.size())) return ErrorCode::WriteFailed;
  logicalBytes_ += coded.size();
  ++layout_.totalFrames;
  // Overwritten by each frame, so the last one's count remains for the header.
  layout_.finalFrameBlocks = blocks;
  return ErrorCode::Success;
}

// Up to three bytes wait in partialWord_ between calls, because a word may span two frames. A
// 10-byte frame writes bytes 3 2 1 0 7 6 5 4 and holds 8 and 9. A following 7-byte frame completes
// that word as 11 10 9 8, writes 15 14 13 12 and holds 16.
bool Compressor::AppendLogical(const uint8_t* data, size_t bytes) {
  // The frame data is a stream of 32-bit little-endian words read from the
  // most significant byte down: every four logical bytes go out reversed.
  staging_.clear();
  while (bytes > 0 && partialBytes_ != 0) {
    partialWord_[partialBytes_++] = *data++;
    --bytes;
    if (partialBytes_ == 4) {
      for (size_t i = 4; i > 0; --i) staging_.push_back(partialWord_[i - 1]);
      partialBytes_ = 0;
    }
  }
  const size_t words = bytes / 4;
  const size_t at = staging_.size();
  staging_.resize(at + 4 * words);
  // Taken after the resize, which may move the buffer.
  uint8_t* out = staging_.data() + at;
  for (size_t i = 0; i < words; ++i, data += 4, out += 4) {
    uint32_t word;
    // memcpy allows for `data` not being aligned after the held word was completed.
    std::memcpy(&word, data, 4);
    word = __builtin_bswap32(word);
    std::memcpy(out, &word, 4);
  }
  // Bytes remain here only when partialBytes_ is 0, and there are at most three, so partialWord_
  // cannot overflow.
  for (bytes -= 4 * words; bytes > 0; --bytes) partialWord_[partialBytes_++] = *data++;
  if (staging_.empty()) return true;
  return direct_ ? output_->Write(staging_.data(), staging_.size()) : scratch_->Write(staging_.data(), staging_.size());
}

bool Compressor::FlushLogical() {
  // The last word is padded with zero bytes so that it exists whole.
  if (partialBytes_ == 0) return true;
  const uint8_t zeros[4] = {};
  // After 17 logical bytes one byte is held, so 3 zeros bring the total to 20. The padding counts
  // in logicalBytes_, which must equal the bytes written when WriteOutput copies them, but gets no
  // frame position.
  const size_t pad = 4 - partialBytes_;
  logicalBytes_ += pad;
  return AppendLogical(zeros, pad);
}

int32_t Compressor::Finish(const uint8_t* terminatingData, int32_t terminatingBytes, int32_t wavTerminatingBytes) {
  if (state_ == State::Failed) return failure_;
  if (state_ != State::Started) return CompressError::OutOfOrder;
  if (terminatingBytes < 0 || wavTerminatingBytes < 0 || wavTerminatingBytes > terminatingBytes ||
      (terminatingBytes > 0 && terminatingData == nullptr)) {
    return ErrorCode::InvalidParameter;
  }
  // With 4-byte blocks, 1,003 pending bytes give 250 blocks and 3 leftover bytes.
  const size_t wholeBlocks = pendingBytes_ / static_cast<size_t>(blockAlign_);
  const size_t leftover = pendingBytes_ - wholeBlocks * static_cast<size_t>(blockAlign_);
  std::vector<uint8_t> trailing;
  try {
    // Bytes of an incomplete block cannot be coded: they lead the trailing
    // bytes, so the decoded WAV file still has them in place.
    trailing.reserve(leftover + static_cast<size_t>(terminatingBytes));
    // This copy must precede EncodePending, which may give pending_ to the pipeline.
    trailing.insert(trailing.end(), pending_.data() + wholeBlocks * blockAlign_, pending_.data() + pendingBytes_);
    if (terminatingBytes > 0) trailing.insert(trailing.end(), terminatingData, terminatingData + terminatingBytes);
  } catch (const std::bad_alloc&) {
    return Fail(ErrorCode::InsufficientMemory);
  }
  // The older layout cannot say "no frames": an empty stream gets one
  // frame of no blocks.
  if (wholeBlocks > 0 || (layout_.totalFrames == 0 && !UsesDescriptorLayout(layout_.version))) {
    const int32_t result = EncodePending(static_cast<int32_t>(wholeBlocks));
    if (result != ErrorCode::Success) return Fail(result);
  }
  pendingBytes_ = 0;
  if (pipeline_ != nullptr) {
    // Padding the last word and building the header need the final totals, so the queued frames
    // must be committed first.
    const int32_t drained = pipeline_->Drain();
    if (drained != ErrorCode::Success) return Fail(drained);
    pipeline_.reset();
  }
  if (!FlushLogical()) return Fail(ErrorCode::WriteFailed);
  // The leftover bytes come first in `trailing` and belong to the WAV part: 3 leftover, 40
  // terminating and 8 WAV bytes give 43 trailing bytes, the first 11 of them the WAV file's.
  const int32_t result = WriteOutput(trailing, static_cast<uint32_t>(leftover + wavTerminatingBytes));
  if (result != ErrorCode::Success) return Fail(result);
  state_ = State::Finished;
  return ErrorCode::Success;
}

int32_t Compressor::WriteOutput(const std::vector<uint8_t>& trailing, uint32_t wavTerminatingBytes) {
  layout_.wavTerminatingBytes = wavTerminatingBytes;
  layout_.frameDataBytes = logicalBytes_;
  if (trailing.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) return CompressError::InputTooLarge;
  std::vector<uint8_t> header;
  try {
    header = BuildHeader(layout_, framePositions_, wavHeader_.data());
  } catch (const std::bad_alloc&) {
    return ErrorCode::InsufficientMemory;
  }
  // The test compares frame counts, not bytes: input that ends early but still within the last
  // predicted frame keeps the same header size and stays on this path.
  if (direct_ && layout_.totalFrames == predictedFrames_) {
    // The frames are in place after the header's room.
    if (!output_->WriteAt(0, header.data(), header.size())) return ErrorCode::WriteFailed;
  } else if (direct_) {
    // The input ended before its announced length: fewer frames, a shorter
    // header. The file is made again with the frames read back from the
    // one written so far, which is then dropped.
    std::unique_ptr<OutputFile> remade = OpenOutput(outputName_, OutputPolicy{replaceExisting_, false}, &outputError_);
    if (remade == nullptr) return CompressError::InvalidOutputFile;
    if (!remade->Write(header.data(), header.size())) {
      // Stored now because `remade` is local and gone by the time Fail looks for a reason, and
      // Fail would ask output_ instead.
      outputError_ = remade->Error();
      return ErrorCode::WriteFailed;
    }
    std::vector<uint8_t> chunk(kCopyChunk);
    for (uint64_t copied = 0; copied < logicalBytes_;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(chunk.size(), logicalBytes_ - copied));
      // Reading starts past the room reserved for the predicted header, not past the shorter one
      // just written.
      if (!output_->ReadAt(predictedHeaderBytes_ + copied, chunk.data(), n)) return ErrorCode::WriteFailed;
      if (!remade->Write(chunk.data(), n)) {
        outputError_ = remade->Error();
        return ErrorCode::WriteFailed;
      }
      copied += n;
    }
    // From here on output_ is the remade file, so the trailing bytes and the commit below apply to
    // it.
    output_->Discard();
    output_ = std::move(remade);
  } else {
    if (!output_->Write(header.data(), header.size())) return ErrorCode::WriteFailed;
    // The scratch file was left at its end by the frame writes.
    if (!scratch_->Rewind()) return ErrorCode::WriteFailed;
    std::vector<uint8_t> chunk(kCopyChunk);
    uint64_t copied = 0;
    for (;;) {
      const int64_t n = scratch_->Read(chunk.data(), chunk.size());
      if (n < 0) return ErrorCode::WriteFailed;
      if (n == 0) break;
      if (!output_->Write(chunk.data(), static_cast<size_t>(n))) return ErrorCode::WriteFailed;
      copied += static_cast<uint64_t>(n);
    }
    // A short copy would leave the header's sizes and seek positions pointing at data that is not
    // there, so it fails before the commit.
    if (copied != logicalBytes_) return ErrorCode::WriteFailed;
  }
  // After the direct path this needs WriteAt to have left the write position at the end of the
  // frames.
  if (!trailing.empty() && !output_->Write(trailing.data(), trailing.size())) return ErrorCode::WriteFailed;
  scratch_.reset();
  // The commit follows the last write, so a failure in an earlier step returns before the output
  // takes its final name.
  if (!output_->Commit()) return CompressError::InvalidOutputFile;
  output_.reset();
  return ErrorCode::Success;
}

}  // namespace ape
