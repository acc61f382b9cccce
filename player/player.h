#pragma once
// What the media player does with the framework, step by step: load a
// plug-in module, play an address into a WAV file (or nowhere), and write a
// WAV file through an output format. Each failure names its step and the
// framework's result in one line.
#include <cstdint>
#include <string>
#include <vector>

namespace player {

struct PlayOptions {
  const char* address = nullptr;
  // nullptr: decode and discard; "-": standard output; else a WAV file
  // written through the output layer (ape/output/output_file.h): it takes
  // its target's place when complete, a device or FIFO is written in place,
  // the input itself is refused.
  const char* output = nullptr;
  // An existing regular output file may be replaced.
  bool force = false;
  // Start at this many seconds (fractions included): the format seeks to
  // the whole second, the player skips the blocks up to the position.
  bool seek = false;
  double seekSeconds = 0;
};

struct PlaySummary {
  std::string format;  // the input format's name
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  int64_t durationUs = 0;  // the stream's duration
  int64_t packets = 0;
  int64_t startBlock = 0;  // where playback started (a seek's position)
  int64_t bytes = 0;   // PCM bytes played from there
  int64_t blocks = 0;  // PCM blocks played from there
  int lastPacketResult = 0;  // what ended the packets
  // Damage the input reported while playing went on (frames played as
  // silence with their times, a file cut short, a stored header that
  // disagrees): one line each.
  std::vector<std::string> problems;
};

// Loads the plug-in module at `path` and runs its entry point. The module
// stays loaded for the rest of the process. 0, or 1 with *error set.
int LoadPluginModule(const std::string& path, std::string* error);
// The plug-in module beside the running program, or in the library folder
// an installation puts it in.
std::string DefaultPluginPath();

// 0, or 1 with a one-line *error: "PATH: what failed: why", the reason
// being what the formats logged, else the framework's result in words.
int PlayAddress(const PlayOptions& options, PlaySummary* summary,
                              std::string* error);

struct MuxOptions {
  const char* formatName = "ape";  // the output format
  // An existing regular output file may be replaced.
  bool force = false;
};

// Writes the PCM WAV file `input` through an output format into `output`,
// which must be a regular file (or missing): it is refused before anything
// is read when it is the input, a device or FIFO, or an existing file
// without force, and appears only when complete. Frames are the encoder's
// frame_size; the last one may be shorter. 0, or 1 with *error set.
int MuxWavFile(const char* input, const char* output, const MuxOptions& options,
                             std::string* error);

}  // namespace player
