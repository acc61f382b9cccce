#include "ape/codec/wav_reader.h"

#include <cstring>

namespace ape {
namespace {
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

// The GUID of PCM samples in an extensible format record, after its first
// 16-bit word (which holds the format tag, 1).
const uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The format record of a fmt chunk of `size` bytes; "" or what is wrong,
// in the words of the file's layout ("WAV", "RF64", "Wave64").
std::string ParseFormat(const uint8_t* chunk, uint64_t size, const std::string& kind, WaveFormatEx* format) {
  const std::string malformed = "malformed " + kind + " file: ";
  const std::string unsupported = "unsupported " + kind + " format: ";
  if (size < 16) return malformed + "fmt chunk of " + std::to_string(size) + " bytes";
  uint16_t tag = Get16(chunk);
  if (tag == 0xFFFE) {
    if (size < 40 || Get16(chunk + 16) < 22) return malformed + "short extensible fmt chunk";
    if (Get16(chunk + 24) != 1 || std::memcmp(chunk + 26, kPcmGuidTail, sizeof kPcmGuidTail) != 0) {
      return unsupported + "the extensible format's samples are not PCM";
    }
    tag = 1;
  }
  if (tag != 1) {
    char text[40];
    std::snprintf(text, sizeof text, "not PCM (format tag 0x%04X)", tag);
    return unsupported + text;
  }
  const uint16_t channels = Get16(chunk + 2);
  const uint32_t sampleRate = Get32(chunk + 4);
  const uint16_t blockAlign = Get16(chunk + 12);
  const uint16_t bits = Get16(chunk + 14);
  // No file has no channels or no sample rate; other counts are files an
  // APE file cannot hold.
  if (channels == 0) return malformed + "0 channels";
  if (channels != 1 && channels != 2) {
    return unsupported + std::to_string(channels) + " channels (1 or 2 are supported)";
  }
  if (bits != 8 && bits != 16 && bits != 24) {
    return unsupported + std::to_string(bits) + " bits per sample (8, 16 or 24 are supported)";
  }
  if (blockAlign != channels * (bits / 8)) {
    return malformed + "block align " + std::to_string(blockAlign) + " does not match " + std::to_string(channels) +
           " channels of " + std::to_string(bits) + " bits";
  }
  if (sampleRate == 0 || sampleRate > 0x7FFFFFFFu) return malformed + "sample rate " + std::to_string(sampleRate);
  FillWaveFormatEx(format, static_cast<int32_t>(sampleRate), bits, channels);
  return "";
}
}  // namespace

std::string ReadWavHeader(FILE* in, WavStream* out) {
  return ReadWavHeader([in](void* data, size_t n) { return std::fread(data, 1, n, in); }, out);
}

std::string ReadWavHeader(const WavReadFn& in, WavStream* out) {
  WavHeaderWalk walk;
  const std::string error = WalkWavHeader(in, kMaxWavHeaderBytes, &walk);
  out->layout = walk.layout;
  out->header = std::move(walk.header);
  out->dataBytes = walk.dataBytes;
  if (!error.empty()) return error;
  return ParseFormat(out->header.data() + walk.formatAt, walk.formatBytes, WavLayoutName(walk.layout), &out->format);
}

}  // namespace ape
