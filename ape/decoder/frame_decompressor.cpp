#include "ape/decoder/frame_decompressor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "ape/common/crc32.h"
#include "ape/common/frame_code.h"
#include "ape/common/range_decoder_core.h"
#include "ape/common/ranged_wav_queries.h"
#include "ape/container/error_code.h"
#include "ape/container/file_io.h"
#include "ape/decoder/reconstruct.h"

namespace ape {
namespace {
constexpr int32_t kRingExtraBlocks = 4096;
constexpr int32_t kRingReserveBlocks = 64;
// Blocks are decoded stage by stage in runs of this many: the residuals,
// then each filter, the predictors, the PCM and its CRC. A run fits the
// ring's reserve, so its PCM is always one contiguous write.
constexpr int32_t kRunBlocks = kRingReserveBlocks;
// Leading blocks of a seek are decoded and discarded in pieces of this size.
constexpr int32_t kSeekScratchBlocks = 4096;
// No encoder writes frames anywhere near this long; a header that claims
// more is corrupt rather than a reason to allocate gigabytes.
constexpr int64_t kMaxBlocksPerFrame = int64_t{1} << 24;
// The ring may always take this much; beyond it, it must be justified by
// the file's size (frames compress to far less than 1/64 only when silent).
constexpr int64_t kRingBytesAlwaysAllowed = int64_t{32} << 20;
constexpr int64_t kRingBytesPerFileByte = 64;

double Milliseconds(int64_t blocks, int32_t sampleRate) {
  if (sampleRate <= 0) return 0;
  return static_cast<double>(blocks) * 1000.0 / sampleRate;
}
}  // namespace

FrameDecompressor::FrameDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock,
                                     int64_t finishBlock)
    : info_(info) {
  *errorCode = ErrorCode::Success;
  if (info == nullptr) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  version_ = static_cast<int32_t>(Info(InfoId::Version));
  if (version_ < 3930) {
    *errorCode = ErrorCode::Undefined;
    return;
  }
  Info(InfoId::WaveFormat, InfoFromPointer(&format_));
  blockSize_ = static_cast<int32_t>(Info(InfoId::BlockAlign));
  blocksPerFrame_ = static_cast<int32_t>(Info(InfoId::BlocksPerFrame));
  const int64_t totalBlocks = Info(InfoId::TotalBlocks);
  startBlock_ = startBlock < 0 ? 0 : std::min(startBlock, totalBlocks);
  finishBlock_ = finishBlock < 0 ? totalBlocks : std::min(finishBlock, totalBlocks);
  ranged_ = startBlock_ != 0 || finishBlock_ != totalBlocks;
}

FrameDecompressor::~FrameDecompressor() {
  // Ring, side predictor, mid predictor, reader, then the file.
  ring_.Create(0, 0);
  sidePredictor_.Release();
  midPredictor_.Release();
  reader_.Release();
  info_.Release();
}

int32_t FrameDecompressor::CheckLayout() {
  const bool channelsOk = format_.nChannels == 1 || format_.nChannels == 2;
  const bool bitsOk =
      format_.wBitsPerSample == 8 || format_.wBitsPerSample == 16 || format_.wBitsPerSample == 24;
  if (!channelsOk || !bitsOk || blockSize_ != format_.nChannels * format_.wBitsPerSample / 8) {
    return ErrorCode::Undefined;
  }
  const auto finalBlocks = static_cast<int32_t>(Info(InfoId::FinalFrameBlocks));
  if (blocksPerFrame_ <= 0 || blocksPerFrame_ > kMaxBlocksPerFrame || finalBlocks < 0 ||
      finalBlocks > blocksPerFrame_ || startBlock_ > finishBlock_) {
    return ErrorCode::Undefined;
  }
  auto* io = InfoToPointer<FileIo>(Info(InfoId::Io));
  const int64_t fileBytes = io != nullptr ? io->GetSize() : 0;
  // A size the file cannot report (-1) limits nothing.
  const int64_t ringBytes =
      (int64_t{blocksPerFrame_} + kRingExtraBlocks + kRingReserveBlocks) * blockSize_;
  // ringBytes > fileBytes * kRingBytesPerFileByte, without the product.
  if (fileBytes >= 0 && ringBytes > kRingBytesAlwaysAllowed &&
      fileBytes < (ringBytes + kRingBytesPerFileByte - 1) / kRingBytesPerFileByte) {
    return ErrorCode::InsufficientMemory;
  }
  return ErrorCode::Success;
}

int32_t FrameDecompressor::Initialize() {
  if (initialized_) return setupResult_;
  initialized_ = true;

  if (Info(InfoId::TotalFrames) <= 0) {
    empty_ = true;
    return setupResult_;
  }
  setupResult_ = CheckLayout();
  if (setupResult_ != 0) return setupResult_;

  setupResult_ = ring_.Create((blocksPerFrame_ + kRingExtraBlocks) * blockSize_,
                              kRingReserveBlocks * blockSize_);
  if (setupResult_ != 0) return setupResult_;

  reader_.Assign(CreateRangeBitReader(this, version_));
  if (!reader_) {
    setupResult_ = ErrorCode::Undefined;
    return setupResult_;
  }
  if (reader_->InitResult() != 0) {
    setupResult_ = reader_->InitResult();
    return setupResult_;
  }
  rangeReader_ = dynamic_cast<RangeBitReader*>(reader_.Get());
  if (rangeReader_ == nullptr) {
    setupResult_ = ErrorCode::Undefined;
    return setupResult_;
  }

  const auto level = static_cast<int32_t>(Info(InfoId::CompressionLevel));
  midPredictor_.Assign(CreatePredictor(level, version_, &setupResult_));
  if (setupResult_ != 0) return setupResult_;
  sidePredictor_.Assign(CreatePredictor(level, version_, &setupResult_));
  if (setupResult_ != 0) return setupResult_;
  mid3950_ = dynamic_cast<Predictor3950*>(midPredictor_.Get());
  side3950_ = dynamic_cast<Predictor3950*>(sidePredictor_.Get());

  return Seek(0);
}

int32_t FrameDecompressor::LoadFrame(int32_t frame) {
  readerPositioned_ = false;
  const int64_t first = Info(InfoId::SeekByte, 0);
  const int64_t here = Info(InfoId::SeekByte, frame);
  auto* io = InfoToPointer<FileIo>(Info(InfoId::Io));
  int64_t fileBytes = io != nullptr ? io->GetSize() : 0;
  if (fileBytes < 0) fileBytes = INT64_MAX;  // not known: limits nothing
  // A seek-table entry before the first frame or outside the file cannot be
  // a frame start.
  if (here < first || here >= fileBytes) return ErrorCode::Undefined;
  // Load from a whole number of words past the first frame so that the word
  // structure of the bit stream is kept; the bit index then points at the
  // frame's first byte.
  const int64_t r = (here - first) % 4;
  const int32_t result = reader_->LoadAt(here - r, static_cast<uint32_t>(8 * r));
  readerPositioned_ = result == 0;
  return result;
}

int32_t FrameDecompressor::Seek(int64_t blockOffset) {
  // Setting up ends with a seek to the range's start: a first call that
  // asks for that start has nothing more to do (and must not decode the
  // leading blocks of the start's frame a second time).
  const bool settingUp = !initialized_;
  const int32_t init = Initialize();
  if (init != 0) return init;
  if (empty_ || (settingUp && blockOffset <= 0)) return ErrorCode::Success;

  int64_t target = blockOffset > finishBlock_ ? finishBlock_ : blockOffset + startBlock_;
  if (target >= finishBlock_) target = finishBlock_ - 1;
  if (target < startBlock_) target = startBlock_;

  const auto frame = static_cast<int32_t>(target / blocksPerFrame_);
  const auto skip = static_cast<int32_t>(target % blocksPerFrame_);
  currentBlock_ = int64_t{frame} * blocksPerFrame_;
  frameBufferBlock_ = currentBlock_;
  currentFrame_ = frame;
  finishedBlocks_ = 0;
  ring_.Clear();

  const int32_t loaded = LoadFrame(currentFrame_);
  if (loaded != 0) return loaded;

  if (skip == 0) return ErrorCode::Success;
  const int32_t chunk = std::min(skip, kSeekScratchBlocks);
  auto* scratch = new (std::nothrow) uint8_t[static_cast<size_t>(chunk) * blockSize_];
  if (scratch == nullptr) return ErrorCode::InsufficientMemory;
  Owner<uint8_t> scratchOwner(scratch, true);
  int32_t skipped = 0;
  while (skipped < skip) {
    int32_t got = 0;
    GetData(scratch, std::min(chunk, skip - skipped), &got);
    if (got <= 0) break;
    skipped += got;
  }
  return skipped < skip ? ErrorCode::Undefined : ErrorCode::Success;
}

int32_t FrameDecompressor::GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) {
  if (blocksRetrieved != nullptr) *blocksRetrieved = 0;
  const int32_t init = Initialize();
  if (init != 0) return init;
  if (buffer == nullptr && blocks > 0) return ErrorCode::Undefined;

  auto* out = static_cast<uint8_t*>(buffer);
  const auto wanted = static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(blocks, finishBlock_ - currentBlock_)));
  int32_t left = wanted;
  int32_t result = 0;
  int32_t delivered = 1;
  while (left > 0 && delivered > 0) {
    const int32_t r = FillBuffer();
    if (r != 0) result = r;
    delivered = std::min(left, finishedBlocks_);
    if (delivered > 0) {
      ring_.Get(out, delivered * blockSize_);
      out += static_cast<size_t>(delivered) * blockSize_;
      finishedBlocks_ -= delivered;
      left -= delivered;
    }
  }
  const int32_t total = wanted - left;
  currentBlock_ += total;
  if (blocksRetrieved != nullptr) *blocksRetrieved = total;
  return result;
}

int32_t FrameDecompressor::DecodeFrame(int32_t frame, void* buffer, int32_t* blocksOut) {
  if (blocksOut != nullptr) *blocksOut = 0;
  const int32_t init = Initialize();
  if (init != 0) return init;
  const auto frameBlocks = static_cast<int32_t>(Info(InfoId::FrameBlocks, frame));
  if (empty_ || frame < 0 || frameBlocks < 0) return ErrorCode::Undefined;
  if (buffer == nullptr) return ErrorCode::Undefined;

  currentBlock_ = int64_t{frame} * blocksPerFrame_;
  frameBufferBlock_ = currentBlock_;
  currentFrame_ = frame;
  finishedBlocks_ = 0;
  ring_.Clear();
  // A frame that cannot be loaded fails as silence, as in a whole-file pass.
  LoadFrame(frame);

  // The frame is decoded straight into the caller's buffer: the ring is
  // neither copied out nor touched.
  direct_ = static_cast<uint8_t*>(buffer);
  directBytes_ = 0;
  directCapacity_ = frameBlocks * blockSize_;
  frameLimit_ = frame + 1;
  const int32_t result = FillBuffer();
  frameLimit_ = INT32_MAX;
  direct_ = nullptr;
  const int32_t done = std::min(finishedBlocks_, frameBlocks);
  finishedBlocks_ = 0;
  ring_.Clear();
  currentBlock_ += done;
  if (blocksOut != nullptr) *blocksOut = done;
  return result;
}

int32_t FrameDecompressor::FillBuffer() {
  int32_t room = RoomBlocks();
  int32_t result = 0;
  while (room > 0 && currentFrame_ < frameLimit_) {
    const auto frameBlocks = static_cast<int32_t>(Info(InfoId::FrameBlocks, currentFrame_));
    if (frameBlocks < 0) break;
    const auto offset = static_cast<int32_t>(frameBufferBlock_ % blocksPerFrame_);
    const int32_t n = std::min(frameBlocks - offset, room);
    if (offset == 0) StartFrame();
    DecodeBlocks(n);
    if (offset + n >= frameBlocks) {
      FinishFrame();
      if (frameFailed_) {
        RecordFailure(currentFrame_ - 1);
        // The frame's blocks all sit in the ring (a failed pass writes
        // silence for the rest of it): they become silence where they are,
        // so that the ring keeps its layout and room.
        const int32_t frameBytes = frameBlocks * blockSize_;
        if (direct_ != nullptr) {
          directBytes_ -= frameBytesInRing_;
          WriteSilence(frameBlocks);
        } else if (frameBytesInRing_ == frameBytes) {
          ring_.FillBack(frameBytes, format_.wBitsPerSample == 8 ? 0x7F : 0);
        } else {
          ring_.DropBack(frameBytesInRing_);
          WriteSilence(frameBlocks);
        }
        frameBytesInRing_ = 0;
        // Resynchronise at the next frame through the seek table. A frame
        // that cannot be loaded fails in its turn without being decoded.
        if (Info(InfoId::FrameBlocks, currentFrame_) >= 0) LoadFrame(currentFrame_);
        result = ErrorCode::InvalidChecksum;
      }
    }
    // Counted again rather than decreased by n: a failed frame's silence
    // replaces its blocks in pieces that may wrap at another place than the
    // blocks did, so the room left can differ from the room before less n.
    room = RoomBlocks();
  }
  return result;
}

void FrameDecompressor::StartFrame() {
  runningCrc_ = 0xFFFFFFFFu;
  frameBytesInRing_ = 0;
  frameCodes_ = 0;
  frameFailed_ = !readerPositioned_;
  reader_->ClearCorrupt();
  if (frameFailed_) return;

  storedCrc_ = reader_->DecodeRaw(0, 0, 0);
  if (storedCrc_ & 0x80000000u) frameCodes_ = static_cast<int32_t>(reader_->DecodeRaw(0, 0, 0));
  storedCrc_ &= 0x7FFFFFFFu;

  midPredictor_->Reset();
  sidePredictor_->Reset();
  reader_->ResetState(&midState_);
  reader_->ResetState(&sideState_);
  reader_->BeginFrame();
  lastMid_ = 0;

  if (format_.nChannels == 2) {
    if ((frameCodes_ & FrameCode::FirstSilent) && (frameCodes_ & FrameCode::SecondSilent)) {
      frameKind_ = FrameKind::Silent;
    } else if (frameCodes_ & FrameCode::SameChannels) {
      frameKind_ = FrameKind::MidOnly;
    } else {
      frameKind_ = version_ >= 3950 ? FrameKind::Stereo3950 : FrameKind::Stereo3930;
    }
  } else {
    frameKind_ = (frameCodes_ & FrameCode::FirstSilent) ? FrameKind::Silent : FrameKind::Mono;
  }
}

bool FrameDecompressor::StoreRun(const int32_t* x, const int32_t* y, int32_t count, int32_t remaining) {
  uint8_t* out = WritePointer();
  const int32_t written = ReconstructBlocks(x, y, count, format_, out);
  const int32_t bytes = written * blockSize_;
  runningCrc_ = Crc32Update(runningCrc_, out, static_cast<size_t>(bytes));
  CommitWrite(bytes);
  frameBytesInRing_ += bytes;
  // A reader gone corrupt (past the end of the file, say) cannot make the
  // frame good again: stop rather than decode the rest of a long frame.
  if (written == count && !rangeReader_->Corrupt()) return true;
  frameFailed_ = true;
  WriteFrameSilence(remaining - written);
  return false;
}

void FrameDecompressor::DecodeBlocks(int32_t n) {
  frameBufferBlock_ += n;
  // A failed frame still takes its blocks' room in the ring, as silence:
  // its final silence then replaces exactly what it holds, however many
  // calls the frame took.
  if (frameFailed_) {
    WriteFrameSilence(n);
    return;
  }
  if (frameKind_ == FrameKind::Stereo3950) {
    DecodeStereo3950(n);
    return;
  }
  if ((frameKind_ == FrameKind::MidOnly || frameKind_ == FrameKind::Mono) && mid3950_ != nullptr) {
    DecodeSingle3950(n);
    return;
  }
  RangeBitReader& reader = *rangeReader_;
  int32_t x[kRunBlocks];
  int32_t y[kRunBlocks];
  for (int32_t done = 0; done < n;) {
    const int32_t count = std::min(kRunBlocks, n - done);
    switch (frameKind_) {
      case FrameKind::Silent:
        std::fill_n(x, count, 0);
        std::fill_n(y, count, 0);
        break;
      case FrameKind::MidOnly:
      case FrameKind::Mono:
        reader.DecodeResiduals(&midState_, x, count);
        midPredictor_->DecompressRun(x, count);
        std::fill_n(y, count, 0);
        break;
      case FrameKind::Stereo3950:
        break;  // DecodeStereo3950
      case FrameKind::Stereo3930:
        reader.DecodeResidualPairs(&midState_, x, &sideState_, y, count);
        midPredictor_->DecompressRun(x, count);
        sidePredictor_->DecompressRun(y, count);
        break;
    }
    if (!StoreRun(x, y, count, n - done)) return;
    done += count;
  }
}

// The common stereo case as a pipeline over runs: while the stage (a chain
// through both channels) works through one run, the range decoder (a chain
// of its own) decodes the next, in the same loop, so that the processor
// overlaps the two. The filters of each channel run over a whole run in
// between.
void FrameDecompressor::DecodeStereo3950(int32_t n) {
  RangeBitReader& reader = *rangeReader_;
  int32_t mid[2][kRunBlocks];
  int32_t side[2][kRunBlocks];
  int32_t count = std::min(kRunBlocks, n);
  reader.DecodeResidualPairs(&sideState_, side[0], &midState_, mid[0], count);
  for (int32_t done = 0, current = 0; done < n; current ^= 1) {
    int32_t* x = mid[current];
    int32_t* y = side[current];
    int32_t* nextX = mid[current ^ 1];
    int32_t* nextY = side[current ^ 1];
    Predictor3950::FilterRunPair(*side3950_, y, *mid3950_, x, count);
    // Runs are full but the last, so the next one is never the longer.
    const int32_t next = std::min(kRunBlocks, n - done - count);
    {
      Predictor3950::PairStage stage(*side3950_, *mid3950_, lastMid_);
      int32_t j = 0;
      reader.DecodePairsWith(&sideState_, &midState_, next, [&](int32_t i, int32_t s, int32_t m) {
        nextY[i] = s;
        nextX[i] = m;
        stage.Step(&y[j], &x[j]);
        ++j;
      });
      for (; j < count; ++j) stage.Step(&y[j], &x[j]);
      lastMid_ = stage.LastMid();
    }
    if (!StoreRun(x, y, count, n - done)) return;
    done += count;
    count = next;
  }
}

// One channel's frames (mono, or both channels the same) as the same
// pipeline: the range decoder decodes the next run while the channel's
// stage works through this one.
void FrameDecompressor::DecodeSingle3950(int32_t n) {
  RangeBitReader& reader = *rangeReader_;
  int32_t values[2][kRunBlocks];
  int32_t zeros[kRunBlocks] = {};
  int32_t count = std::min(kRunBlocks, n);
  reader.DecodeResiduals(&midState_, values[0], count);
  for (int32_t done = 0, current = 0; done < n; current ^= 1) {
    int32_t* x = values[current];
    int32_t* nextX = values[current ^ 1];
    mid3950_->FilterRun(x, count);
    const int32_t next = std::min(kRunBlocks, n - done - count);
    {
      Predictor3950::SingleStage stage(*mid3950_);
      int32_t j = 0;
      reader.DecodePairsWith(&midState_, nullptr, next, [&](int32_t i, int32_t v, int32_t) {
        nextX[i] = v;
        stage.Step(&x[j]);
        ++j;
      });
      for (; j < count; ++j) stage.Step(&x[j]);
    }
    if (!StoreRun(x, zeros, count, n - done)) return;
    done += count;
    count = next;
  }
}

void FrameDecompressor::FinishFrame() {
  finishedBlocks_ += static_cast<int32_t>(Info(InfoId::FrameBlocks, currentFrame_));
  ++currentFrame_;
  if (!readerPositioned_) {
    frameFailed_ = true;
    return;
  }
  reader_->EndFrame();
  if (FrameCheckValue(runningCrc_) != storedCrc_ || reader_->Corrupt()) frameFailed_ = true;
}

void FrameDecompressor::WriteFrameSilence(int32_t blocks) {
  WriteSilence(blocks);
  frameBytesInRing_ += blocks * blockSize_;
}

void FrameDecompressor::WriteSilence(int32_t blocks) {
  const int value = format_.wBitsPerSample == 8 ? 0x7F : 0;
  const int32_t piece = kRingReserveBlocks;
  for (int32_t done = 0; done < blocks; done += piece) {
    const int32_t count = std::min(piece, blocks - done);
    std::memset(WritePointer(), value, static_cast<size_t>(count) * blockSize_);
    CommitWrite(count * blockSize_);
  }
}

void FrameDecompressor::TakeFailedFrames(std::vector<int32_t>* frames) {
  frames->insert(frames->end(), newFailures_.begin(), newFailures_.end());
  newFailures_.clear();
}

void FrameDecompressor::RecordFailure(int32_t frame) {
  newFailures_.push_back(frame);
  ++failedFrameCount_;
  if (failedFrames_.size() < kMaxListedFailures) failedFrames_.push_back(frame);
}

InfoValue FrameDecompressor::RangedAverageBitrate() {
  const double ms = static_cast<double>(static_cast<int64_t>(
      Milliseconds(finishBlock_ - startBlock_, format_.nSamplesPerSec)));
  if (ms <= 0 || blocksPerFrame_ <= 0) return 0;
  const auto totalFrames = static_cast<int32_t>(Info(InfoId::TotalFrames));
  const auto firstFrame = static_cast<int32_t>(startBlock_ / blocksPerFrame_);
  const auto lastFrame = static_cast<int32_t>(std::min<int64_t>((finishBlock_ - 1) / blocksPerFrame_, totalFrames - 1));
  // Partly covered frames count with the share of their blocks in the range.
  double bytes = 0;
  for (int32_t frame = firstFrame; frame <= lastFrame; ++frame) {
    const int64_t frameBytes = Info(InfoId::FrameBytes, frame);
    const auto frameBlocks = static_cast<int32_t>(Info(InfoId::FrameBlocks, frame));
    if (frameBytes <= 0 || frameBlocks <= 0) continue;
    const int64_t begin = int64_t{frame} * blocksPerFrame_;
    const int64_t covered = std::min<int64_t>(begin + frameBlocks, finishBlock_) -
                            std::max<int64_t>(begin, startBlock_);
    if (covered > 0) bytes += static_cast<double>(frameBytes) * covered / frameBlocks;
  }
  return static_cast<InfoValue>(static_cast<int64_t>(bytes * 8 / ms));
}

InfoValue FrameDecompressor::GetInfo(InfoId id, InfoValue param1, InfoValue param2) {
  switch (id) {
    case InfoId::DecodeCurrentBlock:
      return currentBlock_ - startBlock_;
    case InfoId::DecodeCurrentMs:
      return static_cast<InfoValue>(static_cast<int64_t>(
          Milliseconds(currentBlock_, static_cast<int32_t>(format_.nSamplesPerSec))));
    case InfoId::DecodeTotalBlocks:
      return finishBlock_ - startBlock_;
    case InfoId::DecodeLengthMs:
      return static_cast<InfoValue>(static_cast<int64_t>(Milliseconds(
          finishBlock_ - startBlock_, static_cast<int32_t>(format_.nSamplesPerSec))));
    case InfoId::DecodeCurrentBitrate:
      return Info(InfoId::FrameBitrate, currentFrame_);
    case InfoId::DecodeAverageBitrate:
      return ranged_ ? RangedAverageBitrate() : Info(InfoId::AverageBitrate);
    default:
      break;
  }
  InfoValue answer = 0;
  if (ranged_ &&
      AnswerRangedWavQuery(id, param1, param2, startBlock_, finishBlock_, blockSize_, format_, &answer)) {
    return answer;
  }
  return info_->GetInfo(id, param1, param2);
}

}  // namespace ape
