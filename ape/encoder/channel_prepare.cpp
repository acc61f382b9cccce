#include "ape/encoder/channel_prepare.h"

#include "ape/common/frame_code.h"

namespace ape {

int32_t ReadSample(const uint8_t* p, int32_t bitsPerSample) {
  switch (bitsPerSample) {
    case 8: return static_cast<int32_t>(p[0]) - 128;
    case 16: return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    case 24: {
      const uint32_t v = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                         (static_cast<uint32_t>(p[2]) << 16);
      return static_cast<int32_t>(v << 8) >> 8;
    }
    default: return 0;
  }
}

int32_t PrepareChannels(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample,
                        std::vector<int32_t>* x, std::vector<int32_t>* y) {
  const int32_t bytesPerSample = bitsPerSample / 8;
  x->resize(static_cast<size_t>(blocks));
  y->resize(static_cast<size_t>(blocks));
  bool silent = true;
  bool same = true;
  if (channels == 2) {
    for (int32_t i = 0; i < blocks; ++i) {
      const uint8_t* block = pcm + static_cast<size_t>(i) * 2 * bytesPerSample;
      const int32_t c0 = ReadSample(block, bitsPerSample);
      const int32_t c1 = ReadSample(block + bytesPerSample, bitsPerSample);
      silent = silent && c0 == 0 && c1 == 0;
      same = same && c0 == c1;
      ToMidSide(c0, c1, &(*x)[i], &(*y)[i]);
    }
    if (blocks > 0 && silent) return FrameCode::FirstSilent | FrameCode::SecondSilent;
    if (blocks > 0 && same) return FrameCode::SameChannels;
    return 0;
  }
  for (int32_t i = 0; i < blocks; ++i) {
    const int32_t c0 = ReadSample(pcm + static_cast<size_t>(i) * bytesPerSample, bitsPerSample);
    silent = silent && c0 == 0;
    (*x)[i] = c0;
    (*y)[i] = 0;
  }
  return blocks > 0 && silent ? FrameCode::FirstSilent : 0;
}

}  // namespace ape
