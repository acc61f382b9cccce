#include "ape/container/wav_header_check.h"

#include "ape/container/wav_chunks.h"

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
  const auto size = static_cast<size_t>(info.wavHeaderBytes);
  WavHeaderWalk walk;
  const std::string error = WalkWavHeader(h, size, &walk);
  if (walk.header.size() < 12 || error.rfind("not a WAV file", 0) == 0) {
    out.push_back(Layout("is not a RIFF WAVE, RF64 or Wave64 header"));
    return out;
  }
  if (walk.formatBytes == 0) {
    out.push_back(Layout("has no fmt chunk"));
    return out;
  }
  if (walk.formatBytes < 16) {
    out.push_back(Layout("has a fmt chunk of " + std::to_string(walk.formatBytes) + " bytes"));
    return out;
  }
  const uint8_t* format = h + walk.formatAt;
  Compare(&out, "channels", "", Get16(format + 2), info.channels);
  Compare(&out, "sample rate", "Hz", Get32(format + 4), info.sampleRate);
  Compare(&out, "bits per sample", "", Get16(format + 14), info.bitsPerSample);
  Compare(&out, "block align", "bytes", Get16(format + 12), info.blockAlign);
  if (!error.empty()) {
    out.push_back(Layout("has no data chunk"));
    return out;
  }
  // A size left open by a writer that did not know it agrees with any.
  if (walk.dataBytes < 0) return out;
  const int64_t dataSize = walk.dataBytes;
  const int64_t pcm = info.wavDataBytes;
  const int64_t extra = dataSize - pcm;
  const bool partialBlock = extra > 0 && extra < info.blockAlign && extra <= info.wavTerminatingBytes;
  // A WAV file cut short before it was encoded declares more data than it
  // held, past its own end; the file size its header gives then counts
  // that data too. A damaged data size alone disagrees with the size of
  // the real file.
  const bool cutSource = extra > info.wavTerminatingBytes && walk.fileBytes >= 0 &&
                         walk.fileBytes >= static_cast<int64_t>(walk.header.size()) + dataSize;
  if (!partialBlock && !cutSource) Compare(&out, "data length", "bytes", dataSize, pcm);
  return out;
}

}  // namespace ape
