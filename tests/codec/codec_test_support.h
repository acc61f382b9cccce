#pragma once
// Helpers shared by the codec tests: scratch folders, test signals, and
// encode / decode through the library.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/container/wave_format.h"
#include "ape/encoder/compressor.h"

namespace ape::test {

// A fresh folder under the system's temporary folder, removed with
// everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string Path(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

enum class Signal {
  Music,       // a few tones with noise, moderately loud
  Silence,     // all samples zero
  SameChannels,// the music on both channels
  Noise,       // full-scale white noise
  Extremes,    // runs at the sample range's ends, channels in opposition
};
const char* SignalName(Signal signal);

// Interleaved little-endian PCM (8-bit unsigned, 16/24-bit signed).
std::vector<uint8_t> MakePcm(Signal signal, int32_t bitsPerSample, int32_t channels, int32_t blocks,
                             uint32_t seed = 1);

WaveFormatEx PcmFormat(int32_t bitsPerSample, int32_t channels, int32_t sampleRate = 44100);

// Encodes through Compressor in chunks of `chunk` bytes (0: all at once).
// header: stored WAV header, or nullptr for none (the canonical one).
int32_t EncodeFile(const std::string& path, const std::vector<uint8_t>& pcm, const WaveFormatEx& format,
                   const EncoderOptions& options, const std::vector<uint8_t>* header = nullptr,
                   const std::vector<uint8_t>& terminating = {}, bool unknownLength = false,
                   size_t chunk = 0);

struct Decoded {
  int32_t openError = 0;       // ApeInfo / decoder creation
  int32_t lastResult = 0;      // last non-zero GetData result
  std::vector<uint8_t> header;
  std::vector<uint8_t> pcm;
  std::vector<uint8_t> terminating;
  std::vector<int32_t> failedFrames;
};

// Decodes a whole file (or the block range [start, finish)) through
// CreateDecompressor, asking for `chunkBlocks` blocks at a time.
Decoded DecodeFile(const std::string& path, int32_t start = -1, int32_t finish = -1,
                   int32_t chunkBlocks = 4096);

// A command run by the shell inside `dir`, with nothing on its standard
// input and its standard output and error caught (through files in `dir`).
struct ShellRun {
  int status = -1;  // the exit status; -1 when it did not exit normally
  std::string out;
  std::string err;
};
ShellRun RunShell(const TempDir& dir, const std::string& command);
// `text` in single quotes for the shell.
std::string ShellQuote(const std::string& text);

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
bool FileExists(const std::string& path);
std::vector<std::string> ListDir(const std::string& path);

}  // namespace ape::test
