/*
 * Fills PCM format records and builds the WAV headers that go in front of the samples. The format
 * record comes first, since both header layouts copy its first 16 bytes. StandInWavHeaderBytes
 * picks the layout from the two byte counts, and FillStandInWavHeader asks it again, so a buffer
 * sized with the same counts fits what is written.
 */
#include "ape/container/wave_format.h"

#include <cstring>

namespace ape {
namespace {
// Shifts give little-endian bytes on any host, and p needs no alignment.
void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
void PutU64(uint8_t* p, uint64_t v) {
  PutU32(p, static_cast<uint32_t>(v));
  PutU32(p + 4, static_cast<uint32_t>(v >> 32));
}
}  // namespace

int32_t FillWaveFormatEx(WaveFormatEx* format, int32_t sampleRate, int32_t bitsPerSample,
                         int32_t channels) {
  format->wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
  format->nChannels = static_cast<uint16_t>(channels);
  format->cbSize = 0;
  format->nSamplesPerSec = static_cast<uint32_t>(sampleRate);
  format->wFormatTag = 1;
  // Bits are cut to whole bytes: 24 bits in 2 channels give 3 * 2 = 6 bytes a block, and at 44100
  // Hz 264600 bytes a second.
  format->nBlockAlign = static_cast<uint16_t>((static_cast<uint16_t>(bitsPerSample) >> 3) *
                                              static_cast<uint32_t>(channels));
  format->nAvgBytesPerSec = static_cast<uint32_t>(format->nBlockAlign) * static_cast<uint32_t>(sampleRate);
  return 0;
}

int32_t FillWaveHeader(void* header, int32_t audioBytes, const WaveFormatEx* format,
                       int32_t terminatingBytes) {
  auto* p = static_cast<uint8_t*>(header);
  std::memcpy(p, "RIFF", 4);
  // Added as unsigned, so a sum past 2 GiB keeps its 32 bits instead of overflowing a signed type.
  PutU32(p + 4, static_cast<uint32_t>(audioBytes) + static_cast<uint32_t>(terminatingBytes) + 36u);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "fmt ", 4);
  PutU32(p + 16, 16);
  // The record has 18 bytes; cbSize, the last two, stays out to match the fmt size of 16.
  std::memcpy(p + 20, format, 16);
  std::memcpy(p + 36, "data", 4);
  PutU32(p + 40, static_cast<uint32_t>(audioBytes));
  return 0;
}

int32_t StandInWavHeaderBytes(int64_t audioBytes, int64_t terminatingBytes) {
  // The RIFF size counts everything after its own field: 36 header bytes,
  // the audio and what follows it.
  return audioBytes + terminatingBytes + 36 > int64_t{0xFFFFFFFF} ? kRf64WavHeaderBytes : kCanonicalWavHeaderBytes;
}

void FillStandInWavHeader(void* header, int64_t audioBytes, const WaveFormatEx* format, int64_t terminatingBytes) {
  auto* p = static_cast<uint8_t*>(header);
  if (StandInWavHeaderBytes(audioBytes, terminatingBytes) == kCanonicalWavHeaderBytes) {
    // A count above 2 GiB turns negative here, and FillWaveHeader's unsigned cast restores it:
    // 3000000000 passes as -1294967296 and is stored as 3000000000.
    FillWaveHeader(p, static_cast<int32_t>(audioBytes), format, static_cast<int32_t>(terminatingBytes));
    return;
  }
  std::memcpy(p, "RF64", 4);
  PutU32(p + 4, 0xFFFFFFFFu);
  std::memcpy(p + 8, "WAVE", 4);
  std::memcpy(p + 12, "ds64", 4);
  PutU32(p + 16, 28);
  // As in the RIFF size, the first 8 bytes are not counted: 72 header bytes plus what follows.
  PutU64(p + 20, static_cast<uint64_t>(kRf64WavHeaderBytes - 8 + audioBytes + terminatingBytes));
  PutU64(p + 28, static_cast<uint64_t>(audioBytes));
  // The sample count in blocks; a zero block align gives 0 instead of a division by zero.
  PutU64(p + 36, format->nBlockAlign != 0 ? static_cast<uint64_t>(audioBytes) / format->nBlockAlign : 0);
  PutU32(p + 44, 0);  // no table of other chunks' sizes
  std::memcpy(p + 48, "fmt ", 4);
  PutU32(p + 52, 16);
  std::memcpy(p + 56, format, 16);
  std::memcpy(p + 72, "data", 4);
  PutU32(p + 76, 0xFFFFFFFFu);
}

}  // namespace ape
