// Loads the plug-in module named on the command line and writes a WAV file
// through its "ape" output format, replacing an existing output, as
// apetool mux -f does; for tests that need their own library search path or
// plug-in location.
// usage: mux_helper PLUGIN INPUT.wav OUTPUT.ape
#include <cstdio>
#include <string>

#include "player/player.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: mux_helper PLUGIN INPUT.wav OUTPUT.ape\n");
    return 2;
  }
  std::string error;
  if (player::LoadPluginModule(argv[1], &error) != 0 ||
      player::MuxWavFile(argv[2], argv[3], player::MuxOptions{"ape", true}, &error) != 0) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
