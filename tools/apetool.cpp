// apetool: the command-line front end. Each command lives in its own file and
// registers itself; this file only dispatches.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "tools/command.h"

namespace apetool {
namespace {
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

void PrintUsage(FILE* out) {
  std::fprintf(out,
               "usage: apetool COMMAND [ARGS...]\n"
               "       apetool COMMAND --help\n\n"
               "APE lossless audio: inspect, decode, encode, verify and play.\n\n"
               "commands:\n");
  ForEachCommand([](const Command& c) { std::fprintf(stdout, "  %-8s %s\n", c.name, c.summary); });
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* summary, int (*run)(int, char**)) {
  Registry()[name] = Command{name, summary, run};
}

const Command* FindCommand(const char* name) {
  auto it = Registry().find(name);
  return it == Registry().end() ? nullptr : &it->second;
}

void ForEachCommand(void (*visit)(const Command&)) {
  for (const auto& [name, command] : Registry()) visit(command);
}

}  // namespace apetool

int main(int argc, char** argv) {
  using namespace apetool;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
      std::strcmp(argv[1], "help") == 0) {
    PrintUsage(stdout);
    return argc < 2 ? 1 : 0;
  }
  const Command* command = FindCommand(argv[1]);
  if (command == nullptr) {
    std::fprintf(stderr, "apetool: unknown command '%s' (see apetool --help)\n", argv[1]);
    return 1;
  }
  return command->run(argc - 1, argv + 1);
}
