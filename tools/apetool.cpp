// apetool: the command-line front end. Each command lives in its own file and
// registers itself; this file only dispatches.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ape/output/output_file.h"
#include "tools/command.h"

#ifndef APETOOL_VERSION
#define APETOOL_VERSION "0"
#endif

namespace apetool {
namespace {
// Registrars in other files run during static initialization, in an order the language does not
// fix between files. A static inside the function is built on the first call, so the map exists
// whichever registrar comes first.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintUsage() {
  std::printf(
      "usage: apetool COMMAND [OPTIONS] [FILE...]\n"
      "       apetool COMMAND --help\n"
      "       apetool --version\n\n"
      "APE lossless audio: inspect, encode, decode, verify, tag, split and play.\n\n"
      "commands:\n");
  // The lambda captures nothing, which lets it convert to the plain function pointer
  // ForEachCommand takes. The map is sorted by name, so the list comes out in that order.
  ForEachCommand([](const Command& c) { std::printf("  %-8s %s\n", c.name, c.summary); });
  std::printf(
      "\nexit status: 0 success; 1 an error (a usage error, a file that cannot be\n"
      "read or written); 2 frames that failed their check. A command given several\n"
      "files goes on after a failed one and exits with the worst status.\n");
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* summary, int (*run)(int, char**)) {
  // Registering a name twice keeps the later command.
  Registry()[name] = Command{name, summary, run};
}

const Command* FindCommand(const char* name) {
  auto it = Registry().find(name);
  // The pointer refers to the entry inside the map. It stays valid because map nodes do not move
  // and no code here erases one.
  return it == Registry().end() ? nullptr : &it->second;
}

void ForEachCommand(void (*visit)(const Command&)) {
  for (const auto& [name, command] : Registry()) visit(command);
}

}  // namespace apetool

int main(int argc, char** argv) {
  using namespace apetool;
  // An interrupted write leaves no temporary file behind.
  ape::InstallOutputCleanup();
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "help") == 0)) {
    PrintUsage();
    // Output may still sit in the buffer, so a failed write, such as one to a full disk, can first
    // show up at the flush and becomes status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("apetool %s (writes APE version 3990; reads every version)\n", APETOOL_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (argc < 2) {
    std::fprintf(stderr, "apetool: expected a COMMAND (see apetool --help)\n");
    return 1;
  }
  const Command* command = FindCommand(argv[1]);
  if (command == nullptr) {
    std::fprintf(stderr, "apetool: unknown command '%s' (see apetool --help)\n", argv[1]);
    return 1;
  }
  // The command sees its own name as argv[0]: "apetool cue a.cue" arrives with argc 2 instead of
  // 3.
  return command->run(argc - 1, argv + 1);
}
