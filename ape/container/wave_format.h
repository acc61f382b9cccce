#pragma once
#include <cstdint>

namespace ape {

// The platform's PCM format record (18 bytes, little-endian, 2-byte packed),
// declared here with the same layout.
#pragma pack(push, 2)
struct WaveFormatEx {
  uint16_t wFormatTag;
  uint16_t nChannels;
  uint32_t nSamplesPerSec;
  uint32_t nAvgBytesPerSec;
  uint16_t nBlockAlign;
  uint16_t wBitsPerSample;
  uint16_t cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormatEx) == 18);

constexpr int kCanonicalWavHeaderBytes = 44;

// Fills a PCM format record. Always returns 0.
int32_t FillWaveFormatEx(WaveFormatEx* format, int32_t sampleRate, int32_t bitsPerSample,
                         int32_t channels);

// Builds the 44-byte canonical WAV header. Always returns 0.
int32_t FillWaveHeader(void* header, int32_t audioBytes, const WaveFormatEx* format,
                       int32_t terminatingBytes);

// The header that stands in for a WAV file's own when none is stored: the
// canonical 44 bytes while the RIFF sizes (32 bits) hold the file, else an
// RF64 header of 80 bytes, whose ds64 chunk holds the 64-bit sizes (the
// RIFF and data sizes then read 0xFFFFFFFF).
constexpr int kRf64WavHeaderBytes = 80;
int32_t StandInWavHeaderBytes(int64_t audioBytes, int64_t terminatingBytes);
// Writes StandInWavHeaderBytes bytes.
void FillStandInWavHeader(void* header, int64_t audioBytes, const WaveFormatEx* format, int64_t terminatingBytes);

}  // namespace ape
