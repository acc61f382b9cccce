// Whole-frame decoding of files older than version 3930.
#include "ape/legacy/legacy_frame_decoder.h"

#include <new>

#include "ape/common/decompressor.h"
#include "ape/common/frame_code.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/error_code.h"
#include "ape/container/info_id.h"
#include "ape/legacy/legacy_frame_checksum.h"
#include "ape/legacy/legacy_reconstruct.h"

namespace ape {

int32_t LegacyFrameDecoder::Init(Decompressor* source) {
  if (initialized_) Uninit();
  if (source == nullptr) {
    Uninit();
    return ErrorCode::MissingSource;
  }
  version_ = static_cast<int32_t>(source->GetInfo(InfoId::Version));
  channels_ = static_cast<int32_t>(source->GetInfo(InfoId::Channels));
  blocksPerFrame_ = static_cast<int32_t>(source->GetInfo(InfoId::BlocksPerFrame));
  crcFlag_ = (source->GetInfo(InfoId::FormatFlags) & FormatFlag::Crc) != 0;
  source->GetInfo(InfoId::WaveFormat, InfoFromPointer(&format_));
  const int32_t bits = format_.wBitsPerSample;
  // Refuse what would decode nothing or garbage rather than fail every frame.
  // Range-coded frames (3900 on) have no reader for the prefixed checksum of
  // frames without a CRC: it would read as 0, a silent frame that passes its
  // check, so such a file would play as silence reported as success.
  if ((version_ > 3890 && version_ < 3900) || version_ > 3920 || (version_ >= 3900 && !crcFlag_) ||
      (channels_ != 1 && channels_ != 2) ||
      (bits != 8 && bits != 16 && bits != 24) || format_.nChannels != channels_ ||
      blocksPerFrame_ <= 0) {
    return ErrorCode::Undefined;
  }
  auto* decoder = new (std::nothrow) LegacyChannelDecoder(source);
  if (decoder == nullptr) return ErrorCode::InsufficientMemory;
  channelDecoder_.Assign(decoder);
  if (decoder->Status() != 0) {
    const int32_t status = decoder->Status();
    channelDecoder_.Release();
    return status;
  }
  source_ = source;
  lastFrame_ = -1;
  readerAtFrame_ = -1;
  initialized_ = true;
  return ErrorCode::Success;
}

int32_t LegacyFrameDecoder::Uninit() {
  if (initialized_) {
    channelDecoder_.Release();
    source_ = nullptr;
    lastFrame_ = -1;
    readerAtFrame_ = -1;
    initialized_ = false;
  }
  return 0;
}

bool LegacyFrameDecoder::SeekToFrame(int32_t frame) {
  BitReader* reader = channelDecoder_->Reader();
  // Following the last successful frame, unless a failed frame has moved
  // the reader since (a failed seek to a later frame, for instance).
  const bool sequential = lastFrame_ != -1 && frame == lastFrame_ + 1 && readerAtFrame_ == frame;
  if (version_ > 3800) {
    if (sequential) {
      reader->AlignToByte();
      return true;
    }
    const int64_t seekByte = source_->GetInfo(InfoId::SeekByte, frame);
    const int64_t firstByte = source_->GetInfo(InfoId::SeekByte, 0);
    // Load from a whole number of words past the first frame.
    const int64_t r = (seekByte - firstByte) % 4;
    if (r < 0) return false;
    return reader->LoadAt(seekByte - r, static_cast<uint32_t>(8 * r)) == 0;
  }
  if (sequential) return true;
  const int64_t seekByte = source_->GetInfo(InfoId::SeekByte, frame);
  const int64_t seekBit = source_->GetInfo(InfoId::SeekBit, frame);
  if (seekByte < 0 || seekBit < 0 || seekBit > UINT32_MAX) return false;
  return reader->LoadAt(seekByte, static_cast<uint32_t>(seekBit)) == 0;
}

int32_t LegacyFrameDecoder::DecodeFrame(uint8_t* output, int32_t frameIndex, int32_t yieldInterval) {
  if (!initialized_) return -1;
  const auto totalFrames = static_cast<int32_t>(source_->GetInfo(InfoId::TotalFrames));
  if (frameIndex < 0) return -1;
  if (frameIndex >= totalFrames) return 0;
  const int32_t blocks = frameIndex + 1 >= totalFrames
                             ? static_cast<int32_t>(source_->GetInfo(InfoId::FinalFrameBlocks))
                             : blocksPerFrame_;
  // The arrays and the caller's output hold one frame of blocksPerFrame.
  if (blocks <= 0 || blocks > blocksPerFrame_) return -1;

  BitReader* reader = channelDecoder_->Reader();
  const bool placed = SeekToFrame(frameIndex);
  readerAtFrame_ = -1;
  if (!placed) return -1;
  reader->ClearCorrupt();

  uint32_t stored = 0;
  int32_t frameCodes = 0;
  if (crcFlag_) {
    stored = reader->DecodeRaw(0, 0, 0);
    if (version_ > 3820) {
      if (stored & 0x80000000u) frameCodes = static_cast<int32_t>(reader->DecodeRaw(0, 0, 0));
      stored &= 0x7FFFFFFFu;
    }
  } else {
    stored = reader->DecodeRaw(1, 30, 0);
    if (stored == 0) frameCodes = FrameCode::FirstSilent | FrameCode::SecondSilent;
  }

  uint32_t crc = 0xFFFFFFFFu;
  if (!channelDecoder_->DecodeChannels(blocks, frameCodes, frameIndex, yieldInterval)) return -1;
  const int32_t* x = channelDecoder_->X();
  const int32_t* y = channels_ == 2 ? channelDecoder_->Y() : nullptr;
  ReconstructLegacyFrame(x, y, blocks, format_, output, &crc, version_);
  if (version_ > 3820) crc >>= 1;

  const bool failed =
      reader->Corrupt() ||
      (crcFlag_ ? crc != stored
                : static_cast<uint32_t>(LegacyFrameChecksum(x, y, channels_, blocks)) != stored);
  if (failed) return -1;
  lastFrame_ = frameIndex;
  readerAtFrame_ = frameIndex + 1;
  return blocks;
}

}  // namespace ape
