// The Decompressor for files older than version 3930 (3920 and older).
#include "ape/legacy/legacy_decompressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/common/ranged_wav_queries.h"
#include "ape/container/error_code.h"
#include "ape/container/wave_format.h"

namespace ape {

// Works out the block range and leaves all allocation to Initialize. On an error it returns before
// the range is set, so the caller has to check errorCode.
LegacyDecompressor::LegacyDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock,
                                       int64_t finishBlock)
    : info_(info) {
  *errorCode = ErrorCode::Success;
  if (info == nullptr || Info(InfoId::Version) > 3920) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  blockSize_ = static_cast<int32_t>(Info(InfoId::BlockAlign));
  blocksPerFrame_ = static_cast<int32_t>(Info(InfoId::BlocksPerFrame));
  const int64_t total = Info(InfoId::TotalBlocks);
  // A negative start means the first block and a negative finish means the end; larger values are
  // cut to the total. With 1000 blocks, -1 and 5000 give 0 to 1000, which does not count as
  // ranged.
  startBlock_ = startBlock < 0 ? 0 : std::min(startBlock, total);
  finishBlock_ = finishBlock < 0 ? total : std::min(finishBlock, total);
  ranged_ = startBlock_ != 0 || finishBlock_ != total;
}

LegacyDecompressor::~LegacyDecompressor() {
  // Goes first because the frame decoder was initialised with this object, whose answers come from
  // info_.
  frameDecoder_.Uninit();
  buffer_.Release();
  info_.Release();
}

// Runs on the first GetData, Seek or DecodeFrame. A failure before initialized_ is set lets the
// next call try again.
int32_t LegacyDecompressor::Initialize() {
  if (initialized_) return ErrorCode::Success;
  const int32_t result = frameDecoder_.Init(this);
  if (result != 0) return result;
  // Block sizes and frame lengths are small here (the frame decoder has
  // checked them); the sum is computed wide all the same.
  if (blockSize_ <= 0 || blocksPerFrame_ <= 0) return ErrorCode::Undefined;
  // Room for two whole frames and a little more, at least 64 KiB: 73728 blocks of 4 bytes give
  // 589856.
  const int64_t bytes = std::max<int64_t>(2 * int64_t{blocksPerFrame_} * blockSize_ + 32, 65536);
  if (bytes > INT32_MAX) return ErrorCode::InsufficientMemory;
  buffer_.Assign(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)], true);
  if (!buffer_) return ErrorCode::InsufficientMemory;
  bufferBytes_ = static_cast<int32_t>(bytes);
  // Must be set before the seek, because Seek calls Initialize and would otherwise recurse without
  // end.
  initialized_ = true;
  return Seek(0);
}

void LegacyDecompressor::NoteFailedFrame(int32_t frame) {
  // Two lists are kept: newFailures_ in order of occurrence with repeats, until TakeFailedFrames
  // empties it, and failedFrames_ sorted without duplicates. Failures in frames 7, 3, 7 leave 7,
  // 3, 7 in the first and 3, 7 in the second.
  newFailures_.push_back(frame);
  auto at = std::lower_bound(failedFrames_.begin(), failedFrames_.end(), frame);
  if (at == failedFrames_.end() || *at != frame) failedFrames_.insert(at, frame);
}

// Copies buffered bytes out and decodes the next frame whenever the buffer runs dry, until the
// request is met, the range ends or a frame yields nothing. Coming up short is still Success, so
// callers must look at blocksRetrieved.
int32_t LegacyDecompressor::GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) {
  if (blocksRetrieved != nullptr) *blocksRetrieved = 0;
  const int32_t init = Initialize();
  if (init != 0) return init;
  // Reports, once and with no blocks, the failure that cut the previous call short. The call after
  // this one goes on with the following frame.
  if (pendingFailure_) {
    pendingFailure_ = false;
    return ErrorCode::Undefined;
  }
  if (buffer == nullptr && blocks > 0) return ErrorCode::Undefined;

  const int64_t wanted64 =
      std::max<int64_t>(0, std::min<int64_t>(blocks, finishBlock_ - currentBlock_)) * blockSize_;
  const auto wanted = static_cast<int32_t>(wanted64);
  int32_t left = wanted;
  auto* out = static_cast<uint8_t*>(buffer);
  while (left > 0) {
    const int32_t n = std::min(left, bufferedBytes_);
    if (n > 0) {
      std::memcpy(out + (wanted - left), buffer_.Get(), static_cast<size_t>(n));
      // Moves the remainder to the front, so the next undelivered byte is at offset 0. The regions
      // can overlap, which rules out memcpy.
      std::memmove(buffer_.Get(), buffer_.Get() + n, static_cast<size_t>(bufferedBytes_ - n));
      bufferedBytes_ -= n;
      left -= n;
    }
    if (left <= 0) break;
    // The buffer is empty here: n was the smaller of left and bufferedBytes_, and left is still
    // above 0. The frame number advances before decoding, so a failed frame is not tried again by
    // the next call.
    const int32_t frame = nextFrame_++;
    const int32_t result = frameDecoder_.DecodeFrame(buffer_.Get() + bufferedBytes_, frame, 0);
    if (result == -1) {
      NoteFailedFrame(frame);
      // Nothing has been copied by this call, so the error can be returned at once without losing
      // data.
      if (left == wanted) return ErrorCode::Undefined;
      // Deliver what this call already copied; report the failure next.
      pendingFailure_ = true;
      break;
    }
    bufferedBytes_ += result * blockSize_;
    if (result <= 0) break;
  }
  const int32_t delivered = (wanted - left) / blockSize_;
  currentBlock_ += delivered;
  if (blocksRetrieved != nullptr) *blocksRetrieved = delivered;
  return ErrorCode::Success;
}

// Takes an offset from the start of the range, decodes the whole frame holding the target and
// keeps the part from the target on, ready for GetData.
int32_t LegacyDecompressor::Seek(int64_t blockOffset) {
  // Setting up ends with a seek to the range's start: a first call that
  // asks for that start has nothing more to do.
  const bool settingUp = !initialized_;
  const int32_t init = Initialize();
  if (init != 0) return init;
  if (settingUp && blockOffset <= 0) return ErrorCode::Success;

  // In a range of 1000 to 5000, offset 250 gives block 1250, while 4500 gives 5500 and is cut to
  // 4999. The lower limit is applied last, so an empty range ends up at startBlock_.
  int64_t target = blockOffset > finishBlock_ ? finishBlock_ : blockOffset + startBlock_;
  if (target >= finishBlock_) target = finishBlock_ - 1;
  if (target < startBlock_) target = startBlock_;
  bufferedBytes_ = 0;
  pendingFailure_ = false;
  const auto frame = static_cast<int32_t>(target / blocksPerFrame_);
  // Block 100000 with 73728 blocks per frame is frame 1, with 26272 blocks to skip.
  const auto skip = static_cast<int32_t>(target % blocksPerFrame_);

  const size_t scratchBytes = static_cast<size_t>(blocksPerFrame_) * static_cast<size_t>(blockSize_) + 16;
  // The frame is decoded aside because its first skip blocks must not reach buffer_.
  Owner<uint8_t> scratch(new (std::nothrow) uint8_t[scratchBytes](), true);
  if (!scratch) return ErrorCode::InsufficientMemory;
  // Set before decoding, so that after a failure reading goes on with the frame behind the bad
  // one.
  nextFrame_ = frame + 1;
  const int32_t result = frameDecoder_.DecodeFrame(scratch.Get(), frame, 0);
  if (result == -1) {
    NoteFailedFrame(frame);
    return ErrorCode::Undefined;
  }
  // A frame shorter than the target's offset in it can only come from
  // inconsistent header values: nothing to keep, and the seek fails.
  if (result < skip) return ErrorCode::Undefined;
  bufferedBytes_ = (result - skip) * blockSize_;
  std::memcpy(buffer_.Get(), scratch.Get() + static_cast<size_t>(skip) * static_cast<size_t>(blockSize_),
              static_cast<size_t>(bufferedBytes_));
  currentBlock_ = target;
  return ErrorCode::Success;
}

// Appends to the caller's list and hands over each failure once; the sorted failedFrames_ is left
// as it is.
void LegacyDecompressor::TakeFailedFrames(std::vector<int32_t>* frames) {
  frames->insert(frames->end(), newFailures_.begin(), newFailures_.end());
  newFailures_.clear();
}

// Decodes one frame by number, regardless of the range, and moves the reading position behind it.
// A frame that fails still fills the buffer, with silence, and reports its block count alongside
// InvalidChecksum, so the caller can keep its place.
int32_t LegacyDecompressor::DecodeFrame(int32_t frame, void* buffer, int32_t* blocksOut) {
  if (blocksOut != nullptr) *blocksOut = 0;
  const int32_t init = Initialize();
  if (init != 0) return init;
  const auto blocks = static_cast<int32_t>(Info(InfoId::FrameBlocks, frame));
  if (frame < 0 || blocks < 0 || buffer == nullptr) return ErrorCode::Undefined;
  // The frame decoder may write up to a whole frame; the caller's buffer
  // holds this one's blocks.
  const size_t bytes = static_cast<size_t>(blocks) * static_cast<size_t>(blockSize_);
  const size_t scratchBytes = static_cast<size_t>(blocksPerFrame_) * static_cast<size_t>(blockSize_) + 16;
  Owner<uint8_t> scratch(new (std::nothrow) uint8_t[scratchBytes](), true);
  if (!scratch) return ErrorCode::InsufficientMemory;
  frameDecoder_.ForgetPosition();
  const int32_t result = frameDecoder_.DecodeFrame(scratch.Get(), frame, 0);
  // The buffered blocks belong to another place now.
  bufferedBytes_ = 0;
  pendingFailure_ = false;
  nextFrame_ = frame + 1;
  currentBlock_ = int64_t{frame} * blocksPerFrame_ + blocks;
  // Any length other than the expected one counts as a failure, including the decoder's -1.
  if (result != blocks) {
    NoteFailedFrame(frame);
    // Silence is 0x7F in every byte for 8-bit samples and 0 for other sizes.
    std::memset(buffer, Info(InfoId::BitsPerSample) == 8 ? 0x7F : 0, bytes);
    if (blocksOut != nullptr) *blocksOut = blocks;
    return ErrorCode::InvalidChecksum;
  }
  std::memcpy(buffer, scratch.Get(), bytes);
  if (blocksOut != nullptr) *blocksOut = blocks;
  return ErrorCode::Success;
}

InfoValue LegacyDecompressor::GetInfo(InfoId id, InfoValue param1, InfoValue param2) {
  const auto sampleRate = static_cast<int32_t>(Info(InfoId::SampleRate));
  auto ms = [sampleRate](int64_t blocks) -> InfoValue {
    if (sampleRate <= 0) return 0;
    // Computed in double so that the product cannot overflow, then truncated: 100000 blocks at
    // 44100 Hz are 2267 ms.
    return static_cast<InfoValue>(static_cast<int64_t>(static_cast<double>(blocks) * 1000.0 / sampleRate));
  };
  switch (id) {
    case InfoId::DecodeCurrentBlock:
      return currentBlock_ - startBlock_;
    case InfoId::DecodeCurrentMs:
      return ms(currentBlock_);
    case InfoId::DecodeTotalBlocks:
      return finishBlock_ - startBlock_;
    case InfoId::DecodeLengthMs:
      return ms(finishBlock_ - startBlock_);
    case InfoId::DecodeCurrentBitrate:
      return Info(InfoId::FrameBitrate, nextFrame_);
    case InfoId::DecodeAverageBitrate: {
      if (!ranged_) return Info(InfoId::AverageBitrate);
      // Bytes of every frame the range touches over the range's length.
      const InfoValue lengthMs = ms(finishBlock_ - startBlock_);
      // Also keeps an empty range or an unknown sample rate from dividing by zero.
      if (lengthMs <= 0 || blocksPerFrame_ <= 0) return 0;
      const auto totalFrames = static_cast<int32_t>(Info(InfoId::TotalFrames));
      const auto firstFrame = static_cast<int32_t>(startBlock_ / blocksPerFrame_);
      // finishBlock_ is exclusive, hence the - 1. With 73728 blocks per frame, blocks 70000 to
      // 150000 touch frames 0 to 2, and each is counted in full.
      const auto lastFrame = static_cast<int32_t>(std::min<int64_t>((finishBlock_ - 1) / blocksPerFrame_, totalFrames - 1));
      int64_t bytes = 0;
      for (int32_t f = firstFrame; f <= lastFrame; ++f) {
        const InfoValue b = Info(InfoId::FrameBytes, f);
        if (b > 0) bytes += b;
      }
      // Bits per millisecond equal kilobits per second: 1000000 bytes over 50000 ms give 160.
      return static_cast<InfoValue>(std::min<int64_t>(bytes * 8 / lengthMs, INT32_MAX));
    }
    default:
      break;
  }
  InfoValue answer = 0;
  if (ranged_) {
    WaveFormatEx format{};
    // The format is fetched for this one query; for the others it stays zeroed.
    if (id == InfoId::WavHeaderData) Info(InfoId::WaveFormat, InfoFromPointer(&format));
    if (AnswerRangedWavQuery(id, param1, param2, startBlock_, finishBlock_, blockSize_, format, &answer)) {
      return answer;
    }
  }
  // Whatever was not answered above goes to the file's own information, which knows nothing of the
  // range.
  return Info(id, param1, param2);
}

}  // namespace ape
