// Decoding the channels of one legacy frame: residual arrays, the level-4000
// delay parameters, and the anti-predictor of the version band.
#include "ape/legacy/legacy_channel_decoder.h"

#include <algorithm>
#include <new>

#include "ape/common/cpu.h"
#include "ape/common/decompressor.h"
#include "ape/common/frame_code.h"
#include "ape/container/error_code.h"
#include "ape/container/info_id.h"
#include "ape/legacy/extra_high.h"
#include "ape/legacy/legacy_factory.h"

namespace ape {

// Setup stops at the first failure and leaves the later members empty, so DecodeChannels may be
// called only when Status() is 0.
LegacyChannelDecoder::LegacyChannelDecoder(Decompressor* source) : source_(source) {
  version_ = static_cast<int32_t>(source->GetInfo(InfoId::Version));
  level_ = static_cast<int32_t>(source->GetInfo(InfoId::CompressionLevel));
  channels_ = static_cast<int32_t>(source->GetInfo(InfoId::Channels));
  const auto blocksPerFrame = static_cast<int32_t>(source->GetInfo(InfoId::BlocksPerFrame));
  useMmx_ = HasMmx();

  reader_.Assign(CreateLegacyBitReader(source, version_));
  if (!reader_) {
    status_ = ErrorCode::InsufficientMemory;
    return;
  }
  if (reader_->InitResult() != 0) {
    status_ = reader_->InitResult();
    return;
  }
  xPredictor_.Assign(CreateAntiPredictor(level_, version_));
  yPredictor_.Assign(CreateAntiPredictor(level_, version_));
  if (!xPredictor_ || !yPredictor_) {
    // A missing predictor by itself does not tell why. For a level that has one it is taken as a
    // failed allocation, for any other level as an unsupported file.
    const bool knownLevel = level_ == 1000 || level_ == 2000 || level_ == 3000 || level_ == 4000;
    status_ = knownLevel ? ErrorCode::InsufficientMemory : ErrorCode::Undefined;
    return;
  }
  // Checked before the addition below, which bounds both the sum and the size of the three arrays.
  if (blocksPerFrame <= 0 || blocksPerFrame > (1 << 24)) {
    status_ = ErrorCode::Undefined;
    return;
  }
  capacity_ = blocksPerFrame + 16;
  const auto n = static_cast<size_t>(capacity_);
  scratch_.Assign(new (std::nothrow) int32_t[n](), true);
  x_.Assign(new (std::nothrow) int32_t[n](), true);
  y_.Assign(new (std::nothrow) int32_t[n](), true);
  if (!scratch_ || !x_ || !y_) status_ = ErrorCode::InsufficientMemory;
}

// blocks must lie between 0 and Capacity(), since it is used as the array length without a further
// test. Damaged residuals do not make the result false; the reader's corrupt mark tells of them.
bool LegacyChannelDecoder::DecodeChannels(int32_t blocks, int32_t frameCodes, int32_t frameIndex,
                                          int32_t yieldInterval) {
  const auto n = static_cast<size_t>(blocks);
  if (channels_ == 2) {
    // With two channels, silence counts only when both flags are set; a single flag leaves both
    // channels to be decoded. Nothing is read from the stream here.
    if ((frameCodes & FrameCode::FirstSilent) && (frameCodes & FrameCode::SecondSilent)) {
      std::fill_n(x_.Get(), n, 0);
      std::fill_n(y_.Get(), n, 0);
      return true;
    }
    // The stream holds one channel, which goes into X, and Y is filled with zeros.
    if (frameCodes & FrameCode::SameChannels) {
      std::fill_n(y_.Get(), n, 0);
      return DecodeChannel(x_.Get(), blocks, frameIndex, xPredictor_.Get(), yieldInterval);
    }
    // Both channels come from the same reader, X first, so the order of the two calls is the order
    // in the stream. A failure in X skips Y.
    return DecodeChannel(x_.Get(), blocks, frameIndex, xPredictor_.Get(), yieldInterval) &&
           DecodeChannel(y_.Get(), blocks, frameIndex, yPredictor_.Get(), yieldInterval);
  }
  if (frameCodes & FrameCode::FirstSilent) {
    std::fill_n(x_.Get(), n, 0);
    return true;
  }
  return DecodeChannel(x_.Get(), blocks, frameIndex, xPredictor_.Get(), yieldInterval);
}

bool LegacyChannelDecoder::DecodeChannel(int32_t* destination, int32_t blocks, int32_t frameIndex,
                                         AntiPredictor* predictor, int32_t yieldInterval) {
  // A last frame followed by more than 2 GiB counts as that long.
  const auto bytes = static_cast<int32_t>(std::min<int64_t>(source_->GetInfo(InfoId::FrameBytes, frameIndex), INT32_MAX));
  int32_t* scratch = scratch_.Get();
  switch (level_) {
    case 1000:
      if (version_ < 3320) {
        reader_->DecodeArray(scratch, blocks, bytes);
        predictor->AntiPredict(scratch, destination, blocks);
      } else {
        // From 3320 the residuals go straight into the destination and the predictor gets no
        // second array, so scratch is not used.
        reader_->DecodeArray(destination, blocks, bytes);
        predictor->AntiPredict(destination, nullptr, blocks);
      }
      return true;
    case 2000:
    case 3000:
      reader_->DecodeArray(scratch, blocks, bytes);
      predictor->AntiPredict(scratch, destination, blocks);
      return true;
    case 4000:
      break;
    default:
      return true;
  }
  if (version_ >= 3800) {
    reader_->DecodeArray(scratch, blocks, bytes);
    // The only path that can return false, as this cascade allocates its own working arrays.
    return ExtraHighAntiPredict3800(scratch, destination, blocks, useMmx_, yieldInterval, version_);
  }
  // Delay pairs stored ahead of the residuals: the count, then each pair.
  int32_t countBits = 3, valueBits = 6;
  if (version_ < 3320) {
    countBits = 4;
  } else if (version_ < 3600) {
    valueBits = 5;
  }
  // The count field has at most 4 bits, so no more than 16 of the 64 entries are filled.
  int32_t first[64] = {};
  int32_t second[64] = {};
  const auto pairCount = static_cast<int32_t>(reader_->DecodeRaw(2, countBits, 0));
  // The stored count is the number of pairs minus one, hence the inclusive bound: 0 reads one pair
  // and 2 reads three.
  for (int32_t k = 0; k <= pairCount; ++k) {
    first[k] = static_cast<int32_t>(reader_->DecodeRaw(2, valueBits, 0));
    second[k] = static_cast<int32_t>(reader_->DecodeRaw(2, valueBits, 0));
  }
  // The residuals start right after the last pair, so this call must follow the loop above.
  reader_->DecodeArray(scratch, blocks, bytes);
  if (version_ < 3320) {
    ExtraHighAntiPredict(scratch, destination, blocks, pairCount, first, second);
  } else if (version_ < 3600) {
    ExtraHighAntiPredict3320(scratch, destination, blocks, pairCount, first, second);
  } else if (version_ < 3700) {
    ExtraHighAntiPredict3600(scratch, destination, blocks, pairCount, first, second);
  } else {
    ExtraHighAntiPredict3700(scratch, destination, blocks, pairCount, first, second);
  }
  return true;
}

}  // namespace ape
