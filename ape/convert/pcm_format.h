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

// Largest run of bytes an APE file keeps after its audio (the WAV file's
// trailing chunks and the tags): its header counts them in 32 bits.
constexpr int64_t kMaxApeTrailingBytes = 0x7FFFFFFF;

// Why a source of this kind cannot become an APE file, or "" when it can.
// `bits` may be any depth a format allows; `isFloat` marks floating-point
// samples. Any length is stored (files past 4 GiB included).
std::string WhyNotStorable(int32_t channels, int32_t bits, bool isFloat, int32_t sampleRate);

}  // namespace ape
