/*
 * Builds the 44-byte header of a PCM WAV file, and finds the format and samples of an existing
 * one. Multi-byte numbers go through little-endian helpers that work byte by byte, so the host's
 * byte order does not matter. The reader walks the chunks from offset 12, keeps what the format
 * chunk says and returns at the data chunk, so the format has to come first. Each read seeks to an
 * absolute offset and does not rely on where the last one ended.
 */
#include "player/wav_file.h"

#include <cstring>

#include "framework/byte_stream.h"

namespace player {
namespace {

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v & 0xFFFF);
  PutU16(p + 2, v >> 16);
}
uint32_t GetU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t GetU32(const uint8_t* p) { return GetU16(p) | GetU16(p + 2) << 16; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

void BuildWavHeader(uint8_t header[44], int channels, int sampleRate, int bitsPerSample,
                    uint64_t dataBytes) {
  // Bits are rounded up to whole bytes: 2 channels of 24 bits give 2 * 3 = 6.
  uint32_t blockAlign = uint32_t(channels) * uint32_t((bitsPerSample + 7) / 8);
  // Past what RIFF sizes hold, the sizes are left open as for a stream of
  // unknown length: readers take the audio up to the end of the file.
  const bool open = dataBytes == kUnknownWavLength || dataBytes > 0xFFFFFFFFu - 36;
  const uint32_t data = open ? 0xFFFFFFFFu : uint32_t(dataBytes);
  std::memcpy(header, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 36 of the 44. The limit above keeps this
  // sum from wrapping.
  PutU32(header + 4, open ? 0xFFFFFFFFu : data + 36);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutU32(header + 16, 16);
  PutU16(header + 20, kFormatPcm);
  PutU16(header + 22, uint32_t(channels));
  PutU32(header + 24, uint32_t(sampleRate));
  PutU32(header + 28, blockAlign * uint32_t(sampleRate));
  PutU16(header + 32, blockAlign);
  PutU16(header + 34, uint32_t(bitsPerSample));
  std::memcpy(header + 36, "data", 4);
  PutU32(header + 40, data);
}

int32_t ReadWavBytes(ByteIOContext* file, int64_t offset, void* buffer, int32_t count) {
  if (bio_seek(file, offset, 0) != offset) return -1;
  return bio_read(file, static_cast<unsigned char*>(buffer), count);
}

bool ReadWavLayout(ByteIOContext* file, WavLayout* layout, std::string* error) {
  *layout = WavLayout();
  int64_t size = url_size(bio_handle(file));
  uint8_t riff[12];
  if (size < 12 || ReadWavBytes(file, 0, riff, 12) != 12 ||
      std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    *error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  int64_t at = 12;
  while (at + 8 <= size) {
    uint8_t chunk[8];
    if (ReadWavBytes(file, at, chunk, 8) != 8) break;
    uint32_t chunkBytes = GetU32(chunk + 4);
    int64_t body = at + 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t format[40] = {};
      int32_t want = chunkBytes < sizeof(format) ? int32_t(chunkBytes) : int32_t(sizeof(format));
      if (chunkBytes < 16 || ReadWavBytes(file, body, format, want) != want) {
        *error = "damaged format chunk";
        return false;
      }
      uint32_t tag = GetU16(format);
      // The extensible format keeps the real tag in the first two bytes of its sub-format, at
      // offset 24.
      if (tag == kFormatExtensible && chunkBytes >= 40) tag = GetU16(format + 24);
      if (tag != kFormatPcm) {
        *error = "not PCM audio (format " + std::to_string(GetU16(format)) + ")";
        return false;
      }
      layout->channels = int(GetU16(format + 2));
      // The mask keeps the rate from turning negative; 0x80000000 becomes 0 and is refused at the
      // data chunk.
      layout->sampleRate = int(GetU32(format + 4) & 0x7FFFFFFF);
      layout->bitsPerSample = int(GetU16(format + 14));
      layout->blockAlign = layout->channels * ((layout->bitsPerSample + 7) / 8);
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        *error = "data chunk before the format chunk";
        return false;
      }
      // Positive values here also keep blockAlign above zero for the remainder below.
      if (layout->channels <= 0 || layout->sampleRate <= 0 || layout->bitsPerSample <= 0) {
        *error = "damaged format chunk";
        return false;
      }
      int64_t available = size - body;
      // A size running past the end of the file is cut to what is there.
      int64_t bytes = int64_t(chunkBytes) < available ? int64_t(chunkBytes) : available;
      layout->dataOffset = body;
      // A partial last block is dropped: 1003 bytes with a blockAlign of 4 leave 1000.
      layout->dataBytes = bytes - bytes % layout->blockAlign;
      return true;
    }
    // Odd chunks carry a pad byte: a 5-byte body at 20 puts the next chunk at 26.
    at = body + int64_t(chunkBytes) + (chunkBytes & 1);
  }
  *error = haveFormat ? "no data chunk" : "no format chunk";
  return false;
}

}  // namespace player
