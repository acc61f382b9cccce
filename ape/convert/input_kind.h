#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

// The audio formats apetool reads, told apart by their first bytes.
enum class InputKind { Unknown, Wav, Flac, Aiff, Wave64, Rf64, Caf, WavPack, Ape };

// Bytes SniffInput needs to tell every kind apart.
constexpr size_t kSniffBytes = 16;

// The kind of a stream beginning with `bytes` (fewer than kSniffBytes when
// the stream is that short).
InputKind SniffInput(const uint8_t* bytes, size_t size);

// "FLAC", "AIFF", ... for messages.
const char* InputKindName(InputKind kind);

// WAV, RF64 and Wave64: read by our own WAV reader, which keeps the file's
// header and trailing bytes, so that an APE file restores it byte for byte.
inline bool KeptByteForByte(InputKind kind) {
  return kind == InputKind::Wav || kind == InputKind::Rf64 || kind == InputKind::Wave64;
}

// The file name extensions of the kinds apetool encodes (".wav", ".flac",
// ...), by which a walk through a folder tree picks its inputs.
const std::vector<std::string>& EncodableExtensions();

}  // namespace ape
