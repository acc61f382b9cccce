#pragma once
#include <cstdint>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/owner.h"
#include "ape/legacy/legacy_frame_decoder.h"

namespace ape {

// The Decompressor for files of version 3920 and older. Decodes one whole
// frame at a time into its buffer and hands PCM out from the front of it. A
// frame that fails its check makes GetData (or Seek) return -1 with nothing
// delivered; the next call goes on with the frame after it. When good blocks
// were already delivered in the call that meets the failure, that call
// returns them and the failure is reported by the next call, so no decoded
// block is lost. Block numbers are relative to the range [start, finish).
class LegacyDecompressor final : public Decompressor {
 public:
  // Takes `info` over at once, also on failure. Reports -1 through
  // errorCode for a version above 3920.
  LegacyDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock, int64_t finishBlock);
  ~LegacyDecompressor() override;

  int32_t GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) override;
  int32_t Seek(int64_t blockOffset) override;
  InfoValue GetInfo(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0) override;
  // A frame that fails is written as silence of its length here, the
  // bytes the current-format decoder writes.
  int32_t DecodeFrame(int32_t frame, void* buffer, int32_t* blocksOut) override;
  void TakeFailedFrames(std::vector<int32_t>* frames) override;

  // Indices of the frames that failed to decode so far, ascending.
  const std::vector<int32_t>& FailedFrames() const { return failedFrames_; }

 private:
  int32_t Initialize();
  void NoteFailedFrame(int32_t frame);
  InfoValue Info(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0) const {
    return info_->GetInfo(id, param1, param2);
  }

  Owner<ApeInfo> info_;
  Owner<uint8_t> buffer_;
  int32_t bufferBytes_ = 0;
  int32_t bufferedBytes_ = 0;
  int32_t blockSize_ = 0;
  int32_t blocksPerFrame_ = 0;
  int32_t nextFrame_ = 0;
  int64_t startBlock_ = 0;
  int64_t finishBlock_ = 0;
  int64_t currentBlock_ = 0;
  bool ranged_ = false;
  bool initialized_ = false;
  bool pendingFailure_ = false;  // a failed frame not yet reported by GetData
  LegacyFrameDecoder frameDecoder_;
  std::vector<int32_t> failedFrames_;
  std::vector<int32_t> newFailures_;  // not yet taken
};

}  // namespace ape
