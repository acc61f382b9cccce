// A stand-in for the encoder library that the muxer loads, for tests. It
// logs every call (to the file named by FAKE_MACDLL_LOG), appends the PCM it
// is given to a file beside the output that takes the output's place when
// finished, as a careful encoder library does, and fails on demand:
// FAKE_MACDLL_FAIL names
// the entry point that fails ("compat", "create", "start", "add", "finish").
// Built in variants that leave out one entry point (FAKE_MACDLL_OMIT_*).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ape/container/wave_format.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

bool Fails(const char* point) {
  const char* fail = std::getenv("FAKE_MACDLL_FAIL");
  return fail != nullptr && std::strcmp(fail, point) == 0;
}

void Log(const std::string& line) {
  const char* log = std::getenv("FAKE_MACDLL_LOG");
  if (log == nullptr) return;
  if (FILE* f = std::fopen(log, "a")) {
    std::fprintf(f, "%s\n", line.c_str());
    std::fclose(f);
  }
}

struct FakeEncoder {
  FILE* output = nullptr;
  std::string name, partial;
};

}  // namespace

#ifndef FAKE_MACDLL_OMIT_COMPAT
FAKE_EXPORT int GetInterfaceCompatibility(int version, int displayWarnings, void* parent) {
  Log("compat " + std::to_string(version) + " " + std::to_string(displayWarnings) +
      (parent == nullptr ? " null" : " window"));
  return Fails("compat") ? -1 : 0;
}
#endif

FAKE_EXPORT void* c_APECompress_Create(int* errorCode) {
  Log("create");
  if (Fails("create")) {
    if (errorCode != nullptr) *errorCode = 1234;
    return nullptr;
  }
  if (errorCode != nullptr) *errorCode = 0;
  return new FakeEncoder;
}

FAKE_EXPORT int c_APECompress_Start(void* handle, const char* name,
                                    const ape::WaveFormatEx* f, int maxAudioBytes, int level,
                                    const void* header, int headerBytes) {
  Log("start tag=" + std::to_string(f->wFormatTag) + " channels=" + std::to_string(f->nChannels) +
      " rate=" + std::to_string(f->nSamplesPerSec) + " avg=" + std::to_string(f->nAvgBytesPerSec) +
      " align=" + std::to_string(f->nBlockAlign) + " bits=" + std::to_string(f->wBitsPerSample) +
      " cb=" + std::to_string(f->cbSize) + " max=" + std::to_string(maxAudioBytes) +
      " level=" + std::to_string(level) + " header=" + (header == nullptr ? "null" : "data") +
      " headerBytes=" + std::to_string(headerBytes));
  if (Fails("start")) return 1000;
  auto* encoder = static_cast<FakeEncoder*>(handle);
  encoder->name = name;
  encoder->partial = encoder->name + ".fake-part";
  encoder->output = std::fopen(encoder->partial.c_str(), "wb");
  return encoder->output != nullptr ? 0 : 1001;
}

FAKE_EXPORT int c_APECompress_AddData(void* handle, unsigned char* data, int bytes) {
  Log("add " + std::to_string(bytes));
  if (Fails("add")) return 1001;
  auto* encoder = static_cast<FakeEncoder*>(handle);
  std::fwrite(data, 1, size_t(bytes), encoder->output);
  return 0;
}

#ifndef FAKE_MACDLL_OMIT_FINISH
FAKE_EXPORT int c_APECompress_Finish(void* handle, unsigned char* terminating,
                                     int terminatingBytes, int wavTerminatingBytes) {
  Log(std::string("finish ") + (terminating == nullptr ? "null" : "data") + " " +
      std::to_string(terminatingBytes) + " " + std::to_string(wavTerminatingBytes));
  if (Fails("finish")) return 1002;
  auto* encoder = static_cast<FakeEncoder*>(handle);
  if (encoder->output == nullptr || std::fclose(encoder->output) != 0) return 1002;
  encoder->output = nullptr;
  return std::rename(encoder->partial.c_str(), encoder->name.c_str()) == 0 ? 0 : 1002;
}
#endif

FAKE_EXPORT void c_APECompress_Destroy(void* handle) {
  Log("destroy");
  auto* encoder = static_cast<FakeEncoder*>(handle);
  if (encoder->output != nullptr) {
    std::fclose(encoder->output);
    std::remove(encoder->partial.c_str());
  }
  delete encoder;
}
