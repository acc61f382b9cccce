// apetool encode INPUT.wav OUTPUT.ape [--level N] [-j N]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ape/codec/progress_bar.h"
#include "ape/codec/thread_count.h"
#include "ape/codec/wav_encode.h"
#include "ape/encoder/ape_compress_api.h"
#include "tools/command.h"
#include "tools/thread_option.h"

namespace {

const char kUsage[] =
    "usage: apetool encode INPUT.wav OUTPUT.ape [--level 1000|2000|3000|4000|5000] [-j N]\n\n"
    "Compresses a WAV file into an APE file (version 3990) at the given level\n"
    "(default 2000; higher is smaller and slower). INPUT may be - for standard\n"
    "input. Everything in the WAV file before and after the samples is kept, so\n"
    "`apetool decode` gives back the same file byte for byte. PCM with 1 or 2\n"
    "channels of 8, 16 or 24 bits is supported. OUTPUT is replaced only when\n"
    "the new file is complete. -j N codes frames on N threads (default: the\n"
    "processor count; 0: the default); the file is the same whatever N.\n"
    "Exit status 0, or 1 with a one-line error.\n";

int RunEncode(int argc, char** argv) {
  const char* positional[2] = {nullptr, nullptr};
  int count = 0;
  long level = 2000;
  int32_t threads = ape::DefaultThreadCount();
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    bool threadsOk = true;
    if (apetool::ReadThreadOption("encode", argc, argv, &i, &threads, &threadsOk)) {
      if (!threadsOk) return 1;
      continue;
    }
    const char* value = nullptr;
    if (std::strcmp(arg, "--level") == 0 || std::strcmp(arg, "-l") == 0) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "apetool encode: %s needs a value (see apetool encode --help)\n", arg);
        return 1;
      }
      value = argv[++i];
    } else if (std::strncmp(arg, "--level=", 8) == 0) {
      value = arg + 8;
    } else if (arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "apetool encode: unknown option '%s' (see apetool encode --help)\n", arg);
      return 1;
    } else if (count < 2) {
      positional[count++] = arg;
      continue;
    } else {
      std::fprintf(stderr, "apetool encode: too many arguments (see apetool encode --help)\n");
      return 1;
    }
    char* end = nullptr;
    level = std::strtol(value, &end, 10);
    if (end == value || *end != '\0' || (level != 1000 && level != 2000 && level != 3000 && level != 4000 &&
                                         level != 5000)) {
      std::fprintf(stderr, "apetool encode: invalid level '%s' (1000, 2000, 3000, 4000 or 5000)\n", value);
      return 1;
    }
  }
  if (count != 2) {
    std::fprintf(stderr, "apetool encode: expected INPUT.wav OUTPUT.ape (see apetool encode --help)\n");
    return 1;
  }
  if (std::strcmp(positional[1], "-") == 0) {
    std::fprintf(stderr, "apetool encode: an APE file cannot be written to standard output; name OUTPUT.ape\n");
    return 1;
  }
  ape::ProgressBar bar("encoding");
  const ape::JobResult result =
      ape::EncodeWavFile(positional[0], positional[1], static_cast<int32_t>(level), ape::LinkedCompressApi(),
                         [&bar](int64_t done, int64_t total) { bar.Update(done, total); }, threads);
  bar.Finish();
  if (result.status != ape::kJobOk) {
    std::fprintf(stderr, "apetool encode: %s\n", result.message.c_str());
    return 1;
  }
  return 0;
}

apetool::CommandRegistrar reg("encode", "compress a WAV file into an APE file", RunEncode);

}  // namespace
