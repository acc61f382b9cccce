#pragma once
// The player's own WAV handling: the canonical 44-byte header it writes,
// and a reader for the PCM WAV files it hands to muxers.
#include <cstdint>
#include <string>

namespace framework {

struct PlatformFile;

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

// The canonical header for `dataBytes` of PCM (sizes saturate at 32 bits).
// kUnknownWavLength leaves both sizes open (0xFFFFFFFF), as streaming
// writers do, which readers take as "up to the end of the stream".
void BuildWavHeader(uint8_t header[44], int channels, int sampleRate, int bitsPerSample,
                    uint64_t dataBytes);

// Parses the RIFF chunks of a PCM WAV file (format 1, or the extensible
// format with a PCM sub-format). false with a description in *error.
bool ReadWavLayout(PlatformFile* file, WavLayout* layout, std::string* error);

}  // namespace framework
