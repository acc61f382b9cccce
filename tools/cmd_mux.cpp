// apetool mux: writes a WAV file as APE through the plug-in module's "ape"
// output format, as the media player's "save as" does.
#include <cstdio>
#include <string>

#include "framework/player.h"
#include "tools/command.h"

namespace {

int RunMux(int argc, char** argv) {
  if (argc == 2 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
    std::printf("usage: apetool mux INPUT.wav OUTPUT.ape\n");
    return 0;
  }
  if (argc != 3) {
    std::fprintf(stderr, "usage: apetool mux INPUT.wav OUTPUT.ape\n");
    return 1;
  }
  std::string error;
  if (framework::LoadPluginModule(framework::DefaultPluginPath(), &error) != 0 ||
      framework::MuxWavFile(argv[1], argv[2], "ape", &error) != 0) {
    std::fprintf(stderr, "apetool mux: %s\n", error.c_str());
    return 1;
  }
  return 0;
}

apetool::CommandRegistrar reg("mux", "write a 16-bit WAV file as APE through the plug-in module",
                              RunMux);

}  // namespace
