#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ape {

// Splits one frame of interleaved little-endian PCM (8-bit unsigned with
// offset 128, 16- or 24-bit signed; one or two channels) into the values
// the predictors code: for two channels the mid X = c0 + trunc(Y / 2) and
// side Y = c1 - c0, the exact inverse of ReconstructBlock's c0 = X -
// trunc(Y / 2), c1 = c0 + Y; for one channel X is the sample and Y is 0.
// Returns the frame's FrameCode bits: both silent bits (or FirstSilent for
// one channel) when every sample is 0, SameChannels when both channels are
// equal throughout, else 0.
int32_t PrepareChannels(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample,
                        std::vector<int32_t>* x, std::vector<int32_t>* y);

// The same for a run of blocks into x[0..blocks) and y[0..blocks).
int32_t PrepareChannelRun(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample, int32_t* x,
                          int32_t* y);

// The FrameCode bits PrepareChannels would return, without keeping the
// values.
int32_t FrameCodeOf(const uint8_t* pcm, int32_t blocks, int32_t channels, int32_t bitsPerSample);

// One sample of `bitsPerSample` bits at p, as a signed value.
int32_t ReadSample(const uint8_t* p, int32_t bitsPerSample);

// The mid/side pair of two channel values and back.
inline void ToMidSide(int32_t c0, int32_t c1, int32_t* x, int32_t* y) {
  *y = c1 - c0;
  *x = c0 + *y / 2;
}

}  // namespace ape
