/*
 * Recognises an audio container by comparing signature bytes at fixed offsets, and gives each kind
 * its display name. SniffInput tries the signatures in turn and returns the first that fits. A
 * buffer too short for a signature just fails that test, so any length may be passed, zero
 * included.
 */
#include "ape/convert/input_kind.h"

#include <cstring>

namespace ape {
namespace {
// Wave64 starts with the GUID of its "riff" chunk.
const uint8_t kWave64Riff[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// The length test runs before the comparison: "WAVE" at offset 8 needs 12 bytes, so with 10 the
// answer is false and nothing is read past the end.
bool At(const uint8_t* bytes, size_t size, size_t offset, const char* text) {
  const size_t n = std::strlen(text);
  return size >= offset + n && std::memcmp(bytes + offset, text, n) == 0;
}
}  // namespace

InputKind SniffInput(const uint8_t* bytes, size_t size) {
  // Bytes 4 to 7 hold the RIFF size, which differs from file to file and is not compared.
  if (At(bytes, size, 0, "RIFF") && At(bytes, size, 8, "WAVE")) return InputKind::Wav;
  if ((At(bytes, size, 0, "RF64") || At(bytes, size, 0, "BW64")) && At(bytes, size, 8, "WAVE")) {
    return InputKind::Rf64;
  }
  // The longest signature, which is why kSniffBytes is 16.
  if (size >= sizeof kWave64Riff && std::memcmp(bytes, kWave64Riff, sizeof kWave64Riff) == 0) {
    return InputKind::Wave64;
  }
  if (At(bytes, size, 0, "FORM") && (At(bytes, size, 8, "AIFF") || At(bytes, size, 8, "AIFC"))) {
    return InputKind::Aiff;
  }
  if (At(bytes, size, 0, "caff")) return InputKind::Caf;
  // A FLAC stream may follow an ID3v2 tag, which libFLAC steps over.
  if (At(bytes, size, 0, "fLaC") || At(bytes, size, 0, "ID3")) return InputKind::Flac;
  if (At(bytes, size, 0, "wvpk")) return InputKind::WavPack;
  if (At(bytes, size, 0, "MAC ")) return InputKind::Ape;
  return InputKind::Unknown;
}

const char* InputKindName(InputKind kind) {
  switch (kind) {
    case InputKind::Wav: return "WAV";
    case InputKind::Flac: return "FLAC";
    case InputKind::Aiff: return "AIFF";
    case InputKind::Wave64: return "Wave64";
    case InputKind::Rf64: return "RF64";
    case InputKind::Caf: return "CAF";
    case InputKind::WavPack: return "WavPack";
    case InputKind::Ape: return "APE";
    case InputKind::Unknown: break;
  }
  return "unknown";
}

const std::vector<std::string>& EncodableExtensions() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::string> extensions = {".wav",  ".flac", ".aiff", ".aif", ".aifc",
                                                      ".w64",  ".rf64", ".bw64", ".caf", ".wv"};
  return extensions;
}

}  // namespace ape
