#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ape/common/bit_reader.h"
#include "ape/common/decompressor.h"
#include "ape/common/range_bit_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/owner.h"
#include "ape/container/wave_format.h"
#include "ape/decoder/circular_buffer.h"
#include "ape/decoder/predictor.h"
#include "ape/decoder/predictor_3950.h"

namespace ape {

// The decoder of files of version 3930 and later. Decodes whole frames into
// a ring and delivers only blocks of frames whose CRC has been compared; a
// frame that fails its check or its decoding is delivered as silence and
// reported with ErrorCode::InvalidChecksum. It can be limited to a block
// range [startBlock, finishBlock); block numbers of GetData, Seek and the
// 2000-range queries are then relative to the range start, and the WAV
// queries describe a WAV file holding just the range.
class FrameDecompressor final : public Decompressor {
 public:
  // Takes `info` over whether or not construction succeeds. Negative block
  // bounds stand for the start and the end of the file.
  FrameDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock = -1,
                    int64_t finishBlock = -1);
  ~FrameDecompressor() override;

  FrameDecompressor(const FrameDecompressor&) = delete;
  FrameDecompressor& operator=(const FrameDecompressor&) = delete;

  int32_t GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) override;
  int32_t Seek(int64_t blockOffset) override;
  InfoValue GetInfo(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0) override;

  // Decodes frame `frame` (absolute index) alone into buffer, which must
  // hold InfoId::FrameBlocks of it times the block size, exactly as the
  // whole-file decode delivers it (silence when it fails its check). Frames
  // are independent once the reader is placed on them, so separate
  // decompressors of one file may decode different frames at the same time.
  // Returns 0, ErrorCode::InvalidChecksum when the frame failed, or another
  // error; *blocksOut gets the blocks delivered. Ignores any block range.
  int32_t DecodeFrame(int32_t frame, void* buffer, int32_t* blocksOut) override;
  void TakeFailedFrames(std::vector<int32_t>* frames) override;

  // Indices of the frames that failed their check or their decoding since
  // construction, in decoding order (the first kMaxListedFailures of them),
  // and how many failed in all.
  static constexpr size_t kMaxListedFailures = 4096;
  const std::vector<int32_t>& FailedFrames() const { return failedFrames_; }
  int32_t FailedFrameCount() const { return failedFrameCount_; }

  int64_t StartBlock() const { return startBlock_; }
  int64_t FinishBlock() const { return finishBlock_; }
  bool Ranged() const { return ranged_; }

 private:
  enum class FrameKind { Silent, MidOnly, Stereo3950, Stereo3930, Mono };

  int32_t Initialize();
  int32_t CheckLayout();
  int32_t LoadFrame(int32_t frame);
  int32_t FillBuffer();
  void StartFrame();
  void DecodeBlocks(int32_t n);
  void DecodeStereo3950(int32_t n);
  void DecodeSingle3950(int32_t n);
  // Writes a run of decoded values into the ring with its CRC. False when
  // the frame has failed there (a block out of range, or the reader gone
  // corrupt); the rest of the pass's `remaining` blocks are then silence.
  bool StoreRun(const int32_t* x, const int32_t* y, int32_t count, int32_t remaining);
  void FinishFrame();
  void WriteSilence(int32_t blocks);
  // Silence standing for blocks of the current frame.
  void WriteFrameSilence(int32_t blocks);
  void RecordFailure(int32_t frame);
  InfoValue Info(InfoId id, InfoValue param1 = 0) { return info_->GetInfo(id, param1, 0); }
  InfoValue RangedAverageBitrate();

  Owner<ApeInfo> info_;
  int32_t version_ = 0;
  int32_t blockSize_ = 0;
  int32_t blocksPerFrame_ = 0;
  WaveFormatEx format_{};
  int64_t startBlock_ = 0;
  int64_t finishBlock_ = 0;
  bool ranged_ = false;
  bool initialized_ = false;
  int32_t setupResult_ = 0;
  bool empty_ = false;  // no frames: nothing to set up or decode

  int64_t currentBlock_ = 0;
  int32_t currentFrame_ = 0;
  int64_t frameBufferBlock_ = 0;
  int32_t finishedBlocks_ = 0;
  int32_t frameLimit_ = INT32_MAX;  // FillBuffer starts no frame from here on

  Owner<BitReader> reader_;
  RangeBitReader* rangeReader_ = nullptr;  // reader_, by its concrete type
  bool readerPositioned_ = false;
  ResidualState midState_;
  ResidualState sideState_;
  Owner<Predictor> midPredictor_;
  Owner<Predictor> sidePredictor_;
  // The predictors by their concrete type, from version 3950.
  Predictor3950* mid3950_ = nullptr;
  Predictor3950* side3950_ = nullptr;
  int32_t lastMid_ = 0;
  uint32_t runningCrc_ = 0;
  uint32_t storedCrc_ = 0;
  int32_t frameCodes_ = 0;
  bool frameFailed_ = false;
  FrameKind frameKind_ = FrameKind::Mono;
  int32_t frameBytesInRing_ = 0;
  CircularBuffer ring_;
  // DecodeFrame writes into its caller's buffer instead of the ring.
  uint8_t* direct_ = nullptr;
  int32_t directBytes_ = 0;
  int32_t directCapacity_ = 0;
  uint8_t* WritePointer() const { return direct_ != nullptr ? direct_ + directBytes_ : ring_.WritePointer(); }
  void CommitWrite(int32_t bytes) {
    if (direct_ != nullptr) {
      directBytes_ += bytes;
    } else {
      ring_.CommitWrite(bytes);
    }
  }
  int32_t RoomBlocks() const {
    return (direct_ != nullptr ? directCapacity_ - directBytes_ : ring_.FreeBytes()) / blockSize_;
  }

  std::vector<int32_t> failedFrames_;
  int32_t failedFrameCount_ = 0;
  std::vector<int32_t> newFailures_;  // not yet taken
};

}  // namespace ape
