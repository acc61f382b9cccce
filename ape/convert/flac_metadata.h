#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ape {

// The metadata of a FLAC stream that travels with its audio, held apart
// from libFLAC's own records so that the mapping to APE items stands alone.

struct FlacPicture {
  uint32_t type = 3;  // 3: front cover
  std::string mime;
  std::string description;  // UTF-8
  uint32_t width = 0, height = 0, depth = 0, colors = 0;
  std::string data;
  bool operator==(const FlacPicture&) const = default;
};

struct FlacCueIndex {
  uint64_t offset = 0;  // samples from the track's offset
  uint32_t number = 0;
  bool operator==(const FlacCueIndex&) const = default;
};

struct FlacCueTrack {
  uint64_t offset = 0;  // samples from the start of the stream
  uint32_t number = 0;  // 1-99; 170 (CD) or 255: the lead-out
  std::string isrc;     // 12 characters or empty
  bool audio = true;
  bool preEmphasis = false;
  std::vector<FlacCueIndex> indices;
  bool operator==(const FlacCueTrack&) const = default;
};

struct FlacCueSheet {
  std::string catalog;  // media catalog number, up to 128 characters
  uint64_t leadIn = 0;  // samples
  bool isCd = false;
  std::vector<FlacCueTrack> tracks;  // the last one is the lead-out
  bool operator==(const FlacCueSheet&) const = default;
};

struct FlacMetadata {
  // Vorbis comments in their order: name and UTF-8 value.
  std::vector<std::pair<std::string, std::string>> comments;
  std::vector<FlacPicture> pictures;
  std::optional<FlacCueSheet> cueSheet;
  // The same sheet as text: a writer that cannot store the block stores
  // this as a CUESHEET comment instead.
  std::string cueSheetText;
  // The WAV file's chunks around the samples, as `flac
  // --keep-foreign-metadata` keeps them: the data of APPLICATION blocks of
  // id "riff", in order (see riff_chunks.h).
  std::vector<std::vector<uint8_t>> riffChunks;
};

}  // namespace ape
