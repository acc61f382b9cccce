#pragma once

namespace apetool {

// One subcommand of apetool. `run` gets the arguments after the command
// name (argv[0] is the command name) and returns the exit status.
struct Command {
  const char* name;
  const char* summary;
  int (*run)(int argc, char** argv);
};

// Commands register themselves from their own source files.
class CommandRegistrar {
 public:
  CommandRegistrar(const char* name, const char* summary, int (*run)(int argc, char** argv));
};

const Command* FindCommand(const char* name);
void ForEachCommand(void (*visit)(const Command&));

}  // namespace apetool
