/*
 * Walks the chunks of a RIFF/WAVE stream until the data chunk, appending every byte it reads to
 * one vector that later serves as the stored header. Both public overloads end in the same loop,
 * the FILE version by wrapping fread in a callback. The format chunk is checked and translated as
 * soon as it has been read, and on success the stream stands at the first sample. An empty string
 * means success; any other text is the reason for refusal.
 */
#include "ape/codec/wav_reader.h"

#include <cstring>

namespace ape {
namespace {
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | (static_cast<uint32_t>(Get16(p + 2)) << 16); }

// Appends exactly n bytes from the stream; false at a premature end.
bool ReadAppend(const WavReadFn& in, std::vector<uint8_t>* out, size_t n) {
  // Grows the vector by at most 64 KiB at a time, so a chunk that claims far more than the stream
  // holds does not cause one huge allocation. After a short read the bytes that did arrive stay in
  // the vector.
  while (n > 0) {
    const size_t step = n < 65536 ? n : 65536;
    const size_t at = out->size();
    out->resize(at + step);
    const size_t got = in(out->data() + at, step);
    out->resize(at + got);
    if (got != step) return false;
    n -= step;
  }
  return true;
}

// The GUID of PCM samples in an extensible format record, after its first
// 16-bit word (which holds the format tag, 1).
const uint8_t kPcmGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                  0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Checks the body of a fmt chunk and fills format only when everything is acceptable. The caller
// has already read size bytes, so each size test must come before the fields it covers.
std::string ParseFormat(const uint8_t* chunk, uint32_t size, WaveFormatEx* format) {
  if (size < 16) return "malformed WAV file: fmt chunk of " + std::to_string(size) + " bytes";
  uint16_t tag = Get16(chunk);
  if (tag == 0xFFFE) {
    // The 40 bytes are 16 of plain format, a 2-byte extension size and the 22 bytes of extension
    // that this size must at least announce. The sample format's GUID starts at byte 24.
    if (size < 40 || Get16(chunk + 16) < 22) return "malformed WAV file: short extensible fmt chunk";
    if (Get16(chunk + 24) != 1 || std::memcmp(chunk + 26, kPcmGuidTail, sizeof kPcmGuidTail) != 0) {
      return "unsupported WAV format: the extensible format's samples are not PCM";
    }
    tag = 1;
  }
  if (tag != 1) {
    char text[80];
    std::snprintf(text, sizeof text, "unsupported WAV format: not PCM (format tag 0x%04X)", tag);
    return text;
  }
  const uint16_t channels = Get16(chunk + 2);
  const uint32_t sampleRate = Get32(chunk + 4);
  const uint16_t blockAlign = Get16(chunk + 12);
  const uint16_t bits = Get16(chunk + 14);
  if (channels != 1 && channels != 2) {
    return "unsupported WAV format: " + std::to_string(channels) + " channels (1 or 2 are supported)";
  }
  if (bits != 8 && bits != 16 && bits != 24) {
    return "unsupported WAV format: " + std::to_string(bits) + " bits per sample (8, 16 or 24 are supported)";
  }
  // Two channels of 24 bits need a block align of 2 * 3 = 6. Anything else would misplace every
  // sample after the first block.
  if (blockAlign != channels * (bits / 8)) {
    return "malformed WAV file: block align " + std::to_string(blockAlign) + " does not match " +
           std::to_string(channels) + " channels of " + std::to_string(bits) + " bits";
  }
  if (sampleRate == 0 || sampleRate > 0x7FFFFFFFu) return "malformed WAV file: sample rate " + std::to_string(sampleRate);
  FillWaveFormatEx(format, static_cast<int32_t>(sampleRate), bits, channels);
  return "";
}
}  // namespace

std::string ReadWavHeader(FILE* in, WavStream* out) {
  return ReadWavHeader([in](void* data, size_t n) { return std::fread(data, 1, n, in); }, out);
}

std::string ReadWavHeader(const WavReadFn& in, WavStream* out) {
  out->header.clear();
  out->dataBytes = -1;
  if (!ReadAppend(in, &out->header, 12) || std::memcmp(out->header.data(), "RIFF", 4) != 0 ||
      std::memcmp(out->header.data() + 8, "WAVE", 4) != 0) {
    return "not a WAV file (no RIFF/WAVE header)";
  }
  bool haveFormat = false;
  for (;;) {
    const size_t at = out->header.size();
    if (!ReadAppend(in, &out->header, 8)) return "malformed WAV file: no data chunk";
    // This pointer goes stale once ReadAppend grows the vector. Size is therefore taken out now,
    // and the format chunk is addressed again through its offset below.
    const uint8_t* id = out->header.data() + at;
    const uint32_t size = Get32(id + 4);
    if (std::memcmp(id, "data", 4) == 0) {
      if (!haveFormat) return "malformed WAV file: data chunk before the fmt chunk";
      // The sizes 0 and 0xFFFFFFFF both become -1, which callers read as an open end.
      out->dataBytes = size == 0 || size == 0xFFFFFFFFu ? -1 : static_cast<int64_t>(size);
      return "";
    }
    const bool isFormat = std::memcmp(id, "fmt ", 4) == 0;
    // Chunks are aligned to 2 bytes: a size of 5 occupies 6. The sum is 64 bits wide because
    // 0xFFFFFFFF plus its pad byte would wrap to 0 in 32.
    const uint64_t padded = static_cast<uint64_t>(size) + (size & 1u);
    if (out->header.size() + padded > kMaxWavHeaderBytes) return "unsupported WAV file: chunks before the data too large";
    if (!ReadAppend(in, &out->header, static_cast<size_t>(padded))) {
      // A final odd chunk may lack its pad byte only when nothing follows,
      // and nothing following means there is no data chunk either.
      return "malformed WAV file: truncated chunk";
    }
    // The first fmt chunk counts. A later one stays in the header bytes but is not parsed.
    if (isFormat && !haveFormat) {
      const std::string error = ParseFormat(out->header.data() + at + 8, size, &out->format);
      if (!error.empty()) return error;
      haveFormat = true;
    }
  }
}

}  // namespace ape
