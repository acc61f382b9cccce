#pragma once
// Helpers of the host tests: the real plug-in module loaded into the test
// process, APE files from our encoder, WAV files, and running apetool.
#include <cstdint>
#include <string>
#include <vector>

#include "framework/format.h"

namespace host_test {

constexpr CodecId kApeCodecId = 0xA0415045u;

// Loads <build>/bin/libapeplugin.so once and runs its plugin_open.
void* Plugin();
std::string BinaryPath(const std::string& name);  // <build>/bin/name

struct Shape {
  int bits;
  int channels;
  int sampleRate;
};

// An APE file of `blocks` blocks of test music, at `level`; pcm receives
// the interleaved PCM it holds.
std::string MakeApeFile(const std::string& path, const Shape& shape, int blocks, int level,
                        std::vector<uint8_t>* pcm, const std::vector<uint8_t>* storedHeader = nullptr);

std::vector<uint8_t> WavFile(const Shape& shape, const std::vector<uint8_t>& pcm);

// Runs a shell command line; the exit status, with standard output and
// error collected.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};
RunResult RunCommand(const std::string& commandLine);
std::string Quote(const std::string& text);

// Opens an address through the framework (stream, format, header).
struct Input {
  AVFormatContext* context = nullptr;
  int result = 0;
  Input(const std::string& address, const char* forceFormat = nullptr);
  ~Input();
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  AVStream* stream() const { return context->streams[0]; }
};

// The packets of an opened input until the first negative result: their
// sizes, their bytes appended to *pcm, and that result.
int ReadAllPackets(Input& input, std::vector<int>* sizes, std::vector<uint8_t>* pcm);

}  // namespace host_test
