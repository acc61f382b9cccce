#pragma once
// What an APE file's header and tag say, gathered for display by
// `apetool info`: every header value, the derived sizes and the tag's
// fields as text.
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

class FileIo;

struct TagFieldText {
  std::string name;
  std::string value;  // the UTF-8 text, or "<binary, N bytes>"
  bool binary = false;
  bool readOnly = false;
  int32_t size = 0;
};

struct ApeFileReport {
  std::string file;
  int32_t version = 0, level = 0, flags = 0, channels = 0, sampleRate = 0, bits = 0, bytesPerSample = 0,
          blockAlign = 0;
  int32_t blocksPerFrame = 0, finalFrameBlocks = 0, totalFrames = 0;
  int64_t totalBlocks = 0, lengthMs = 0;
  int32_t averageBitrate = 0, decompressedBitrate = 0;
  int64_t wavHeaderBytes = 0, wavDataBytes = 0, wavTerminatingBytes = 0, wavTotalBytes = 0;
  int64_t apeTotalBytes = 0;
  int32_t junkHeaderBytes = 0, seekTableElements = 0;
  std::string tagKind;  // "none", "ID3v1", "APE 1000", "APE 2000"
  int64_t tagBytes = 0;
  std::vector<TagFieldText> fields;
  // A file cut short after its header: the bytes its frames (and the WAV
  // data after them) lack, and the frame it ends inside (-1: the frames are
  // all there, or the header does not tell), from which on the audio is
  // lost: from block lostFromBlock on.
  int64_t missingBytes = 0;
  int32_t firstLostFrame = -1;
  int64_t lostFromBlock = -1;
  // The same in words, one line each, as decoding and verifying say it.
  std::vector<std::string> problems;
};

// Reads the report of the APE file open in `io`, named `file` in it.
// "" or the reason it cannot (not an APE file, the header's fault). A file
// cut short after its header is reported with what it lacks.
std::string ReadFileReport(FileIo* io, const std::string& file, ApeFileReport* report);

// The compression level's name ("normal"), or "" for an unknown level.
std::string LevelName(int32_t level);
// The format flags' names, or 0x.... for unknown bits.
std::vector<std::string> FlagNames(int32_t flags);

}  // namespace ape
