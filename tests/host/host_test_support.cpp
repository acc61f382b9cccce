/*
 * Makes the inputs of the host tests and runs the plug-in and the command line tools on them. APE
 * files come from the encoder and WAV files are put together byte by byte, both from PCM that the
 * test keeps for comparison. An Input loads the plug-in into the process before it opens its
 * address, and ReadAllPackets then drains it. Programs run through the shell instead, with
 * arguments passed through Quote and their output gathered from temporary files.
 */
#include "host_test_support.h"

#include <dlfcn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "ape/encoder/compressor.h"
#include "codec_test_support.h"
#include "framework/plugin.h"

namespace host_test {

std::string BinaryPath(const std::string& name) { return std::string(APE_BINARY_DIR "/bin/") + name; }

void* Plugin() {
  // The static initializer runs once, so later calls share the handle. A failed load is also
  // remembered: it is reported in the first test that asks, and later calls just return null.
  static void* module = [] {
    void* m = dlopen(BinaryPath("libapeplugin.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m == nullptr) {
      ADD_FAILURE() << "cannot load the plug-in: " << dlerror();
      return m;
    }
    auto entry = reinterpret_cast<PluginOpenFunction>(dlsym(m, PLUGIN_ENTRY_NAME));
    PluginCallback slot = nullptr;
    if (entry == nullptr || entry(&slot) != 0) ADD_FAILURE() << "plugin_open failed";
    return m;
  }();
  return module;
}

std::string MakeApeFile(const std::string& path, const Shape& shape, int blocks, int level,
                        std::vector<uint8_t>* pcm, const std::vector<uint8_t>* storedHeader) {
  *pcm = ape::test::MakePcm(ape::test::Signal::Music, shape.bits, shape.channels, blocks);
  ape::EncoderOptions options;
  options.compressionLevel = level;
  int32_t result = ape::test::EncodeFile(
      path, *pcm, ape::test::PcmFormat(shape.bits, shape.channels, shape.sampleRate), options,
      storedHeader);
  // Does not stop the caller: the path is returned even when encoding failed.
  EXPECT_EQ(result, 0) << "encoding " << path;
  return path;
}

std::vector<uint8_t> WavFile(const Shape& shape, const std::vector<uint8_t>& pcm) {
  std::vector<uint8_t> out;
  auto put = [&out](uint32_t v, int bytes) {
    // Lowest byte first, as WAV requires: 44100 (0xAC44) in 4 bytes becomes 44 AC 00 00.
    for (int i = 0; i < bytes; ++i) out.push_back(uint8_t(v >> (8 * i)));
  };
  auto text = [&out](const char* s) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(s[i]));
  };
  uint32_t align = uint32_t(shape.channels * (shape.bits / 8));
  text("RIFF");
  // The RIFF size leaves out its own 8 bytes of tag and size: 44 header bytes less 8 is 36.
  put(uint32_t(pcm.size() + 36), 4);
  text("WAVE");
  text("fmt ");
  put(16, 4);
  put(1, 2);
  put(uint32_t(shape.channels), 2);
  put(uint32_t(shape.sampleRate), 4);
  put(align * uint32_t(shape.sampleRate), 4);
  put(align, 2);
  put(uint32_t(shape.bits), 2);
  text("data");
  put(uint32_t(pcm.size()), 4);
  out.insert(out.end(), pcm.begin(), pcm.end());
  return out;
}

std::string Quote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added,
      // and a new one opened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

RunResult RunCommand(const std::string& commandLine) {
  ape::test::TempDir dir;
  std::string out = dir.Path("out"), err = dir.Path("err");
  RunResult result;
  int status = std::system((commandLine + " >" + Quote(out) + " 2>" + Quote(err)).c_str());
  // -1 marks a command that did not exit normally and cannot be confused with an exit status.
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto slurp = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  result.out = slurp(out);
  result.err = slurp(err);
  return result;
}

Input::Input(const std::string& address, const char* forceFormat) {
  // Must come before the lookup below, which can find the plug-in's formats only once it is
  // loaded.
  Plugin();
  AVInputFormat* format = forceFormat != nullptr ? find_input_format(forceFormat) : nullptr;
  result = input_open(&context, address.c_str(), format, nullptr);
}

Input::~Input() { input_close(context); }

int ReadAllPackets(Input& input, std::vector<int>* sizes, std::vector<uint8_t>* pcm) {
  // The limit turns an input that never ends into a failed test instead of a hang.
  for (int guard = 0; guard < 100000; ++guard) {
    AVPacket packet;
    int result = input_read_packet(input.context, &packet);
    if (result < 0) return result;
    EXPECT_EQ(result, packet.size);
    EXPECT_EQ(packet.stream_index, 0);
    if (sizes != nullptr) sizes->push_back(packet.size);
    if (pcm != nullptr) pcm->insert(pcm->end(), packet.data, packet.data + packet.size);
    packet_release(&packet);
  }
  ADD_FAILURE() << "packets do not end";
  return 0;
}

}  // namespace host_test
