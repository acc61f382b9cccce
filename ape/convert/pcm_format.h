#pragma once
#include <cstdint>
#include <string>

namespace ape {

// Integer PCM as an APE file holds it: interleaved little-endian samples,
// 8-bit samples unsigned (offset 128), 16 and 24 bits signed.
struct PcmFormat {
  int32_t sampleRate = 0;
  int32_t channels = 0;
  int32_t bitsPerSample = 0;
  int32_t BlockAlign() const { return channels * (bitsPerSample / 8); }
};

// Largest amount of PCM an APE file holds.
constexpr int64_t kMaxApeAudioBytes = 0x7FFFFFFF;

// Why a source of this kind cannot become an APE file, or "" when it can.
// `bits` may be any depth a format allows; `isFloat` marks floating-point
// samples; `blocks` < 0 means the length is not known yet.
std::string WhyNotStorable(int32_t channels, int32_t bits, bool isFloat, int32_t sampleRate, int64_t blocks);

}  // namespace ape
