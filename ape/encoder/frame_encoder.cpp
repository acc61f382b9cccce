#include "ape/encoder/frame_encoder.h"

#include <algorithm>

#include "ape/common/crc32.h"
#include "ape/common/frame_code.h"
#include "ape/encoder/channel_prepare.h"
#include "ape/encoder/predictor3950_encoder.h"
#include "ape/encoder/range_encoder.h"

namespace ape {
namespace {
// Blocks go through the predictors in runs of this many, then through the
// range coder; the runs stay in cache.
constexpr size_t kRunBlocks = 256;

void PutWord(std::vector<uint8_t>* output, uint32_t word) {
  // The logical stream is read from each word's most significant bit down.
  output->push_back(static_cast<uint8_t>(word >> 24));
  output->push_back(static_cast<uint8_t>(word >> 16));
  output->push_back(static_cast<uint8_t>(word >> 8));
  output->push_back(static_cast<uint8_t>(word));
}

}  // namespace

// An unsupported format returns early with valid_ still false, which makes Encode refuse. The
// casts give null for other predictor types, and Encode then runs the two channels separately.
FrameEncoder::FrameEncoder(const FrameFormat& format) : format_(format) {
  if (format.channels != 1 && format.channels != 2) return;
  if (format.bitsPerSample != 8 && format.bitsPerSample != 16 && format.bitsPerSample != 24) return;
  mid_ = CreatePredictorEncoder(format.compressionLevel, format.version);
  side_ = CreatePredictorEncoder(format.compressionLevel, format.version);
  valid_ = mid_ != nullptr && side_ != nullptr;
  mid3950_ = dynamic_cast<Predictor3950Encoder*>(mid_.get());
  side3950_ = dynamic_cast<Predictor3950Encoder*>(side_.get());
}

bool FrameEncoder::Encode(const uint8_t* pcm, int32_t blocks, std::vector<uint8_t>* output) {
  if (!valid_ || blocks < 0) return false;
  const size_t count = static_cast<size_t>(blocks);
  const size_t blockBytes = static_cast<size_t>(format_.channels) * static_cast<size_t>(format_.bitsPerSample / 8);
  const uint32_t check = (Crc32Update(0xFFFFFFFFu, pcm, count * blockBytes) ^ 0xFFFFFFFFu) >> 1;
  const int32_t frameCode = FrameCodeOf(pcm, blocks, format_.channels, format_.bitsPerSample);

  const size_t start = output->size();
  PutWord(output, check | (frameCode != 0 ? 0x80000000u : 0u));
  if (frameCode != 0) PutWord(output, static_cast<uint32_t>(frameCode));

  mid_->Reset();
  side_->Reset();
  RangeEncoder coder(format_.version, output);
  ResidualState midState;
  ResidualState sideState;
  bool fits = true;
  // A residual the coder cannot take stops the frame.
  auto code = [&](ResidualState* first, const int32_t* a, ResidualState* second, const int32_t* b, int32_t n) {
    fits = fits && coder.EncodeResiduals(first, a, second, b, n);
  };
  // The channels' values of a run, made from its PCM as it is reached.
  int32_t x[kRunBlocks];
  int32_t y[kRunBlocks];
  auto prepare = [&](size_t i0, int32_t n) {
    PrepareChannelRun(pcm + i0 * blockBytes, n, format_.channels, format_.bitsPerSample, x, y);
  };
  coder.Begin();
  const bool stereo = format_.channels == 2;
  if ((stereo && (frameCode & FrameCode::FirstSilent) && (frameCode & FrameCode::SecondSilent)) ||
      (!stereo && (frameCode & FrameCode::FirstSilent))) {
    // Silent: no residuals at all.
  } else if (stereo && (frameCode & FrameCode::SameChannels)) {
    int32_t m[kRunBlocks];
    for (size_t i0 = 0; i0 < count; i0 += kRunBlocks) {
      const auto n = static_cast<int32_t>(std::min(kRunBlocks, count - i0));
      prepare(i0, n);
      mid_->CompressRun(x, nullptr, m, n);
      code(&midState, m, nullptr, nullptr, n);
    }
  } else if (stereo && format_.version >= 3950) {
    // Side first: the decoder predicts side from the previous block's mid,
    // then mid from this block's side.
    int32_t s[kRunBlocks];
    int32_t m[kRunBlocks];
    int32_t lastMid[kRunBlocks];
    int32_t previousMid = 0;
    for (size_t i0 = 0; i0 < count; i0 += kRunBlocks) {
      const auto n = static_cast<int32_t>(std::min(kRunBlocks, count - i0));
      prepare(i0, n);
      lastMid[0] = previousMid;
      for (int32_t j = 1; j < n; ++j) lastMid[j] = x[j - 1];
      previousMid = x[n - 1];
      if (side3950_ != nullptr && mid3950_ != nullptr) {
        Predictor3950Encoder::CompressRunPair(*side3950_, y, lastMid, s, *mid3950_, x, y, m, n);
      } else {
        side_->CompressRun(y, lastMid, s, n);
        mid_->CompressRun(x, y, m, n);
      }
      code(&sideState, s, &midState, m, n);
    }
  } else if (stereo) {
    int32_t s[kRunBlocks];
    int32_t m[kRunBlocks];
    for (size_t i0 = 0; i0 < count; i0 += kRunBlocks) {
      const auto n = static_cast<int32_t>(std::min(kRunBlocks, count - i0));
      prepare(i0, n);
      mid_->CompressRun(x, nullptr, m, n);
      side_->CompressRun(y, nullptr, s, n);
      code(&midState, m, &sideState, s, n);
    }
  } else {
    int32_t m[kRunBlocks];
    for (size_t i0 = 0; i0 < count; i0 += kRunBlocks) {
      const auto n = static_cast<int32_t>(std::min(kRunBlocks, count - i0));
      prepare(i0, n);
      mid_->CompressRun(x, nullptr, m, n);
      code(&midState, m, nullptr, nullptr, n);
    }
  }
  coder.End();
  if (!fits) {
    output->resize(start);  // a frame that cannot be coded leaves no trace
    return false;
  }
  return true;
}

}  // namespace ape
