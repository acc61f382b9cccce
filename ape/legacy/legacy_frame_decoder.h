#pragma once
#include <cstdint>

#include "ape/container/owner.h"
#include "ape/container/wave_format.h"
#include "ape/legacy/legacy_channel_decoder.h"

namespace ape {

class Decompressor;

// Decodes whole frames of files older than version 3930 on request: frame
// header and check value, the channels, PCM and the check. File facts come
// from the source's InfoId queries.
class LegacyFrameDecoder {
 public:
  LegacyFrameDecoder() = default;
  ~LegacyFrameDecoder() { Uninit(); }
  LegacyFrameDecoder(const LegacyFrameDecoder&) = delete;
  LegacyFrameDecoder& operator=(const LegacyFrameDecoder&) = delete;

  // 0, ErrorCode::MissingSource without a source, or the reason the file
  // cannot be decoded: a version without residual coding (3891-3899) or not
  // handled here (3921 on), a level other than 1000-4000, a channel count
  // other than 1 or 2, a depth other than 8, 16 or 24 bits (all -1), the
  // reader's Init error, or ErrorCode::InsufficientMemory.
  int32_t Init(Decompressor* source);
  int32_t Uninit();

  // Decodes frame `frameIndex` into output, which holds a whole frame.
  // Returns the blocks written, 0 past the last frame, or -1 when the frame
  // fails (bad header values, a failed load, corrupt data, a check value
  // that differs).
  int32_t DecodeFrame(uint8_t* output, int32_t frameIndex, int32_t yieldInterval);

  bool Initialized() const { return initialized_; }
  // The next frame is placed through the seek table even when it follows
  // the last one (its bytes may come from elsewhere than the reader's).
  void ForgetPosition() { readerAtFrame_ = -1; }
  int32_t LastFrame() const { return lastFrame_; }

 private:
  // Positions the reader at the start of a frame: where the previous frame
  // ended when it follows a successful one, else through the seek table.
  // False when the seek table cannot place it.
  bool SeekToFrame(int32_t frame);

  bool initialized_ = false;
  int32_t lastFrame_ = -1;
  // The frame the reader stands at the start of (right after a successful
  // frame), or -1 once a failed frame or a load has moved it elsewhere.
  int32_t readerAtFrame_ = -1;
  Decompressor* source_ = nullptr;
  int32_t version_ = 0;
  int32_t channels_ = 0;
  int32_t blocksPerFrame_ = 0;
  bool crcFlag_ = false;
  WaveFormatEx format_{};
  Owner<LegacyChannelDecoder> channelDecoder_;
};

}  // namespace ape
