#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "ape/container/wav_chunks.h"
#include "ape/container/wave_format.h"

namespace ape {

// What comes before the samples of a WAV stream.
struct WavStream {
  WavLayout layout = WavLayout::Riff;
  WaveFormatEx format{};        // the PCM format (format tag 1, cbSize 0)
  std::vector<uint8_t> header;  // every byte before the first sample
  int64_t dataBytes = -1;       // the data chunk's size; -1: up to the end of the stream
};

// Reads a WAV stream up to its first sample, chunk by chunk, keeping every
// byte read: the file's header, any chunks before the data (with their
// padding) and the data chunk's own header. RIFF, RF64 (BW64) and Wave64
// are read, so that files past 4 GiB are too. Accepts PCM in the plain and
// in the extensible format record, 1 or 2 channels of 8, 16 or 24 bits. A
// data size left open (0, or all ones: streams written before their length
// was known) means "up to the end". Returns an empty string or the reason
// the stream cannot be used.
std::string ReadWavHeader(FILE* in, WavStream* out);

// The same from any byte stream: `read` fills up to n bytes and returns how
// many it gave, fewer only at the end.
std::string ReadWavHeader(const WavReadFn& read, WavStream* out);

// Largest header (all chunks before the data) accepted.
constexpr size_t kMaxWavHeaderBytes = size_t{64} << 20;

}  // namespace ape
