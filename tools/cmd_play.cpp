// apetool play: plays an address through the plug-in module and the
// framework, as the media player does.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "framework/player.h"
#include "tools/command.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out,
               "usage: apetool play ADDRESS [-o OUTPUT.wav|-] [--seek SECONDS]\n"
               "  ADDRESS is a file name, or SHEET.cue|TRACK for one track of a CUE sheet.\n"
               "  Without -o the audio is decoded and discarded, and a summary is printed.\n"
               "  A named OUTPUT is replaced only when complete; on a pipe the WAV header\n"
               "  keeps its provisional (largest) sizes.\n");
}

int RunPlay(int argc, char** argv) {
  framework::PlayOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      Usage(stdout);
      return 0;
    } else if ((arg == "-o" || arg == "--output") && i + 1 < argc) {
      options.output = argv[++i];
    } else if (arg == "--seek" && i + 1 < argc) {
      char* end = nullptr;
      options.seekSeconds = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0') {
        std::fprintf(stderr, "apetool play: --seek takes a number of seconds, not '%s'\n", argv[i]);
        return 1;
      }
      options.seek = true;
    } else if (options.address == nullptr && !arg.empty() && arg[0] != '-') {
      options.address = argv[i];
    } else {
      Usage(stderr);
      return 1;
    }
  }
  if (options.address == nullptr) {
    Usage(stderr);
    return 1;
  }
  std::string error;
  if (framework::LoadPluginModule(framework::DefaultPluginPath(), &error) != 0) {
    std::fprintf(stderr, "apetool play: %s\n", error.c_str());
    return 1;
  }
  framework::PlaySummary summary;
  if (framework::PlayAddress(options, &summary, &error) != 0) {
    std::fprintf(stderr, "apetool play: %s\n", error.c_str());
    return 1;
  }
  if (options.output == nullptr) {
    std::printf("played %s: %s, %d channels, %d Hz, %d bits, %lld blocks in %lld packets, %.3f s\n",
                options.address, summary.format.c_str(), summary.channels, summary.sampleRate,
                summary.bitsPerSample, static_cast<long long>(summary.blocks),
                static_cast<long long>(summary.packets),
                summary.sampleRate > 0 ? double(summary.blocks) / summary.sampleRate : 0.0);
  }
  return 0;
}

apetool::CommandRegistrar reg("play", "play a file or CUE track through the plug-in module",
                              RunPlay);

}  // namespace
