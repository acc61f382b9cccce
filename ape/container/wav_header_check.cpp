/*
 * Compares the WAV header stored in an APE file with the APE header's own values and returns an
 * entry for each disagreement found. It walks the RIFF chunks to locate the format fields and the
 * data size, compares the former exactly and the latter with tolerance. Broken structure ends the
 * check early, while differing values accumulate.
 */
#include "ape/container/wav_header_check.h"

#include <cstring>

namespace ape {
namespace {

// Assembled byte by byte, so neither alignment nor the host's byte order matters.
uint32_t Get16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const uint8_t* p) { return Get16(p) | Get16(p + 2) << 16; }

WavHeaderMismatch Layout(const std::string& text) {
  WavHeaderMismatch m;
  m.field = "layout";
  m.text = "the stored WAV header " + text;
  return m;
}

void Compare(std::vector<WavHeaderMismatch>* out, const char* field, const char* unit, int64_t stored,
             int64_t expected) {
  if (stored == expected) return;
  WavHeaderMismatch m;
  m.field = field;
  m.stored = stored;
  m.expected = expected;
  const std::string suffix = *unit != '\0' ? std::string(" ") + unit : "";
  m.text = std::string(field) + " " + std::to_string(stored) + suffix + " in the stored WAV header, " +
           std::to_string(expected) + suffix + " in the APE header";
  out->push_back(std::move(m));
}

}  // namespace

std::vector<WavHeaderMismatch> CheckStoredWavHeader(const ApeFileInfo& info) {
  std::vector<WavHeaderMismatch> out;
  if ((info.formatFlags & FormatFlag::CreateWavHeader) != 0 || info.wavHeaderBytes <= 0 || !info.wavHeaderData) {
    return out;
  }
  const uint8_t* h = info.wavHeaderData.Get();
  const int64_t size = info.wavHeaderBytes;
  if (size < 12 || std::memcmp(h, "RIFF", 4) != 0 || std::memcmp(h + 8, "WAVE", 4) != 0) {
    out.push_back(Layout("is not a RIFF WAVE header"));
    return out;
  }
  const uint8_t* format = nullptr;
  int64_t dataSize = -1;
  // The 64-bit offset cannot wrap on a huge chunk size; such a size just ends the walk.
  for (int64_t at = 12; at + 8 <= size;) {
    const uint8_t* chunk = h + at;
    const uint32_t chunkBytes = Get32(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      dataSize = chunkBytes;
      break;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0 && format == nullptr) {
      // The fields read below reach byte 16 of the chunk, so that many must be both declared and
      // present.
      if (chunkBytes < 16 || at + 8 + 16 > size) {
        out.push_back(Layout("has a fmt chunk of " + std::to_string(chunkBytes) + " bytes"));
        return out;
      }
      format = chunk + 8;
    }
    // RIFF chunks are padded to even length: one of 17 bytes advances by 8 + 17 + 1 = 26.
    at += 8 + int64_t{chunkBytes} + (chunkBytes & 1);
  }
  if (format == nullptr) {
    out.push_back(Layout("has no fmt chunk"));
    return out;
  }
  Compare(&out, "channels", "", Get16(format + 2), info.channels);
  Compare(&out, "sample rate", "Hz", Get32(format + 4), info.sampleRate);
  Compare(&out, "bits per sample", "", Get16(format + 14), info.bitsPerSample);
  Compare(&out, "block align", "bytes", Get16(format + 12), info.blockAlign);
  if (dataSize < 0) {
    out.push_back(Layout("has no data chunk"));
    return out;
  }
  const int64_t pcm = static_cast<uint32_t>(info.wavDataBytes);
  const int64_t extra = dataSize - pcm;
  // Writers that stream without knowing the length leave 0 or all ones here.
  const bool open = dataSize == 0 || dataSize == 0xFFFFFFFF;
  // With a block align of 4, 1002 declared bytes against 1000 of PCM pass if at least 2
  // terminating bytes hold the rest.
  const bool partialBlock = extra > 0 && extra < info.blockAlign && extra <= info.wavTerminatingBytes;
  // A WAV file cut short before it was encoded declares more data than it
  // held, past its own end; its RIFF size then counts that data too. A
  // damaged data size alone disagrees with the RIFF size of the real file.
  const int64_t riffSize = Get32(h + 4);
  // For a 44-byte header declaring 1000000 data bytes with 400000 present and no terminating data,
  // a RIFF size of 1000036 passes, while 400036 leads to a reported mismatch.
  const bool cutSource = extra > info.wavTerminatingBytes && riffSize >= size - 8 + dataSize;
  if (!open && !partialBlock && !cutSource) Compare(&out, "data length", "bytes", dataSize, pcm);
  return out;
}

}  // namespace ape
