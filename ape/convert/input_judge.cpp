/*
 * Compares the kind found in a file's leading bytes with what a command's role accepts, and words
 * the mismatch. JudgeInput takes the kind from KindOfFile and lets Unknown through with an empty
 * string, so it refuses only files it has recognised.
 */
#include "ape/convert/input_judge.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ape/codec/console.h"
#include "ape/codec/file_system.h"
#include "ape/convert/input_kind.h"

namespace ape {
namespace {

// The kind a regular file's first bytes show. An ID3v2 tag may lead an APE
// file as well as a FLAC file, so it shows nothing.
InputKind KindOfFile(const std::string& path) {
  // Both tests come before the open, so standard input loses no bytes here.
  if (path == "-" || RegularFileSize(path.c_str()) < 0) return InputKind::Unknown;
  FILE* file = OpenForReading(path.c_str());
  if (file == nullptr) return InputKind::Unknown;
  uint8_t head[kSniffBytes];
  const size_t got = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  // SniffInput would answer Flac for these bytes, and an APE file with a leading tag would then be
  // refused as FLAC.
  if (got >= 3 && std::memcmp(head, "ID3", 3) == 0) return InputKind::Unknown;
  return SniffInput(head, got);
}

std::string Is(const std::string& path, const char* expected, InputKind kind) {
  return path + ": not " + expected + " (it is " + (kind == InputKind::Ape ? "an " : "a ") + InputKindName(kind) +
         " file)";
}

}  // namespace

std::string JudgeInput(const std::string& path, InputRole role) {
  const InputKind kind = KindOfFile(path);
  if (kind == InputKind::Unknown) return "";
  switch (role) {
    case InputRole::ApeFile:
      return kind == InputKind::Ape ? "" : Is(path, "an APE file", kind);
    case InputRole::CueSheet:
      return kind == InputKind::Ape ? "" : Is(path, "a CUE sheet", kind);
    case InputRole::AudioFile:
      return kind == InputKind::Ape ? path + ": already an APE file" : "";
    case InputRole::WavFile:
      // RF64 and Wave64 are refused here too, although encoding reads them like WAV.
      return kind == InputKind::Wav ? "" : Is(path, "a WAV file", kind);
  }
  return "";
}

}  // namespace ape
