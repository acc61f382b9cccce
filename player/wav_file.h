#pragma once
// The player's own WAV handling: the canonical 44-byte header it writes,
// and a reader for the PCM WAV files it hands to muxers.
#include <cstdint>
#include <string>

struct ByteIOContext;

namespace player {

struct WavLayout {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int blockAlign = 0;
  int64_t dataOffset = 0;
  int64_t dataBytes = 0;  // whole blocks only, within the file
};

// dataBytes of a stream whose length is not known yet.
constexpr uint64_t kUnknownWavLength = UINT64_MAX;

// The canonical header for `dataBytes` of PCM. kUnknownWavLength, and a
// length past what the 32-bit sizes hold, leave both sizes open
// (0xFFFFFFFF), as streaming writers do, which readers take as "up to the
// end of the stream".
void BuildWavHeader(uint8_t header[44], int channels, int sampleRate, int bitsPerSample,
                    uint64_t dataBytes);

// Parses the RIFF chunks of a PCM WAV file (format 1, or the extensible
// format with a PCM sub-format), read through the framework's byte stream.
// false with a description in *error.
bool ReadWavLayout(ByteIOContext* file, WavLayout* layout, std::string* error);

// Reads `count` bytes at `offset`: the bytes read (fewer at the end), or -1
// when the position cannot be reached.
int32_t ReadWavBytes(ByteIOContext* file, int64_t offset, void* buffer, int32_t count);

}  // namespace player
