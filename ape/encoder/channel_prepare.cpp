/*
 * Reads interleaved PCM into the two value arrays the encoder works on, mid and side for stereo or
 * the plain samples and zeros for mono, and finds out whether the run is silent or has equal
 * channels. PrepareChannelRun picks a loop built for the sample width, and PrepareChannels sizes
 * the vectors for it. FrameCodeOf wants only the code, so it goes through the input in small
 * pieces and merges their codes.
 */
#include "ape/encoder/channel_prepare.h"

#include <algorithm>

#include "ape/common/frame_code.h"

namespace ape {

int32_t ReadSample(const uint8_t* p, int32_t bitsPerSample) {
  switch (bitsPerSample) {
    case 8: return static_cast<int32_t>(p[0]) - 128;
    // The cast to int16_t brings in the sign: the bytes 0x00 0x80 become -32768.
    case 16: return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case 24: {
      const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16);
      // Moves bit 23 up to the sign bit and shifts back with sign extension, so the bytes FF FF FF
      // become -1.
      return static_cast<int32_t>(v << 8) >> 8;
    }
    default: return 0;
  }
}

namespace {
// A sample of a width known at compile time, so that the loops below have
// no switch per sample and the compiler can vectorise them.
template <int32_t kBits>
int32_t Sample(const uint8_t* p) {
  // These branches must read the same values as ReadSample; a width other than 8 or 16 is taken as
  // 24.
  if constexpr (kBits == 8) {
    return static_cast<int32_t>(p[0]) - 128;
  } else if constexpr (kBits == 16) {
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  } else {
    const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    return static_cast<int32_t>(v << 8) >> 8;
  }
}

// Silence and equal channels are found from the OR of every sample and of
// every channel difference, without a branch per block.
template <int32_t kBits>
int32_t PrepareStereo(const uint8_t* pcm, int32_t blocks, int32_t* x, int32_t* y) {
  constexpr size_t kStep = 2 * (kBits / 8);
  uint32_t any = 0;
  uint32_t differ = 0;
  for (int32_t i = 0; i < blocks; ++i) {
    // The offset is computed in size_t, since the byte position of a late block may not fit in 32
    // bits.
    const uint8_t* block = pcm + static_cast<size_t>(i) * kStep;
    const int32_t c0 = Sample<kBits>(block);
    const int32_t c1 = Sample<kBits>(block + kBits / 8);
    any |= static_cast<uint32_t>(c0 | c1);
    // The XOR is 0 only for equal samples, so one differing block anywhere leaves a bit set for
    // good.
    differ |= static_cast<uint32_t>(c0 ^ c1);
    ToMidSide(c0, c1, &x[i], &y[i]);
  }
  // Silence is tested first because a silent run also has equal channels; SameChannels is returned
  // only for runs with some sound. An empty run gets 0.
  if (blocks > 0 && any == 0) return FrameCode::FirstSilent | FrameCode::SecondSilent;
  if (blocks > 0 && differ == 0) return FrameCode::SameChannels;
  return 0;
}

template <int32_t kBits>
int32_t PrepareMono(const uint8_t* pcm, int32_t blocks, int32_t* x, int32_t* y) {
  uint32_t any = 0;
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t c0 = Sample<kBits>(pcm + static_cast<size_t>(i) * (kBits / 8));
    any |= static_cast<uint32_t>(c0);
    x[i] = c0;
    // Mono has no side value, but y is still filled so that both arrays hold defined values.
    y[i] = 0;
  }
  return blocks > 0 && any == 0 ? FrameCode::FirstSilent : 0;
}
}  // namespace

int32_t PrepareChannelRun(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample, int32_t* x,
                          int32_t* y) {
  // Any channel count other than 2 is read as mono.
  if (channels == 2) {
    switch (bitsPerSample) {
      case 8: return PrepareStereo<8>(pcm, blocks, x, y);
      case 16: return PrepareStereo<16>(pcm, blocks, x, y);
      case 24: return PrepareStereo<24>(pcm, blocks, x, y);
      default: break;
    }
  } else {
    switch (bitsPerSample) {
      case 8: return PrepareMono<8>(pcm, blocks, x, y);
      case 16: return PrepareMono<16>(pcm, blocks, x, y);
      case 24: return PrepareMono<24>(pcm, blocks, x, y);
      default: break;
    }
  }
  // Widths the coder does not take read as silence.
  std::fill(x, x + blocks, 0);
  std::fill(y, y + blocks, 0);
  return blocks > 0 ? (channels == 2 ? FrameCode::FirstSilent | FrameCode::SecondSilent : FrameCode::FirstSilent) : 0;
}

int32_t PrepareChannels(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample,
                        std::vector<int32_t>* x, std::vector<int32_t>* y) {
  // resize makes room before the raw pointers are taken, and drops values left over from a longer
  // earlier run.
  x->resize(static_cast<size_t>(blocks));
  y->resize(static_cast<size_t>(blocks));
  return PrepareChannelRun(pcm, blocks, channels, bitsPerSample, x->data(), y->data());
}

int32_t FrameCodeOf(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample) {
  // In pieces that stay in the first-level cache; the values are dropped.
  constexpr int32_t kPiece = 512;
  int32_t x[kPiece];
  int32_t y[kPiece];
  const size_t blockBytes = static_cast<size_t>(channels) * static_cast<size_t>(bitsPerSample / 8);
  // Starts with every property assumed true; each piece can only clear bits, and once none is left
  // the loop stops early.
  int32_t code = channels == 2 ? FrameCode::FirstSilent | FrameCode::SecondSilent | FrameCode::SameChannels
                               : FrameCode::FirstSilent;
  for (int32_t done = 0; done < blocks && code != 0; done += kPiece) {
    const int32_t n = std::min(kPiece, blocks - done);
    const int32_t piece = PrepareChannelRun(pcm + static_cast<size_t>(done) * blockBytes, n, channels, bitsPerSample, x, y);
    // Silent pieces are also pieces of equal channels.
    const int32_t silent = piece & FrameCode::FirstSilent ? FrameCode::SameChannels : 0;
    // Without the added bit, a silent piece followed by a piece of equal channels would lose
    // SameChannels. In mono the bit has no effect, since code starts without it.
    code &= piece | silent;
  }
  // The loop has not run for an empty input, so code still holds its starting bits and must not be
  // returned.
  if (blocks <= 0) return 0;
  // Silence wins over equal channels, in line with PrepareStereo, so both functions give a silent
  // stereo frame the same code.
  if (code & FrameCode::FirstSilent) return channels == 2 ? FrameCode::FirstSilent | FrameCode::SecondSilent : FrameCode::FirstSilent;
  return code & FrameCode::SameChannels;
}

}  // namespace ape
