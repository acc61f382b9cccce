#pragma once
// A second, independent reading of CUE sheets by the strict rules of the
// first reader, for checking ours against: its scanner (upper-case
// keywords, words of letters and digits, numbers, quoted texts, every other
// character dropped), its grammar (disc lines, then tracks of at least one
// line each, blank lines only at the end, every line ended), the track
// records it fills (each INDEX 01 ends the track before) and the range and
// result the "CUE" input gives a track. Written from those rules alone,
// sharing no code with the reader under test.
#include <cstdint>
#include <string>
#include <vector>

namespace strict_model {

enum Token : int {
  kEnd = 0,
  kNumber = 258,
  kNewline,
  kString,
  kPerformer,
  kFile,
  kIndex,
  kTrack,
  kAudio,
  kColon,
  kTitle,
  kIsrc,
  kCatalog,
};

struct Scanned {
  int code = kEnd;
  int32_t number = 0;  // kNumber
  std::string text;    // kString: at most 64 characters
};

// Every token of `bytes`, the end of input last.
std::vector<Scanned> Scan(const std::string& bytes);

struct Track {
  int32_t number = 0;
  std::string title, performer;
  int32_t endMinutes = 0, endSeconds = 0, endFrames = 0;
};

struct Sheet {
  // False: the strict grammar refuses the sheet (the first reader ended
  // the process); nothing else is then meaningful.
  bool accepted = false;
  std::string performer, title, fileName, fileType;  // 64 characters at most
  std::vector<Track> tracks;                          // trackCount records
};

// Loads a sheet from its bytes; `sheetFileName` gives the title's default.
Sheet Load(const std::string& bytes, const std::string& sheetFileName);

struct Opened {
  // 0, -22 (no such track), -42 (a type other than APE or WAVE, or no FILE
  // line).
  int32_t result = 0;
  int64_t startBlock = -1;   // -1: the file's start
  int64_t finishBlock = -1;  // -1: the file's end
  int64_t trackFrames = 0;   // |end - start| in CD frames
  std::string audioFileName;  // the sheet's folder + the FILE name
  // Whether a block of the range lies beyond a signed 32-bit count.
  bool beyond32Bits = false;
};

// What the input does for the address parameter `parameter` (null: none)
// up to opening the audio file, for audio of `sampleRate` blocks a second
// (the first reader knew CD audio only: 44,100).
Opened Open(const Sheet& sheet, const std::string& sheetFileName, const char* parameter, int32_t sampleRate = 44100);

// The track's duration in CD frames for an audio file of `lengthMs`.
int64_t DurationFrames(const Opened& opened, int64_t lengthMs);

// Blocks a decoder limited to the range delivers from a file of
// `totalBlocks`.
int64_t DeliveredBlocks(const Opened& opened, int64_t totalBlocks);

}  // namespace strict_model
