#pragma once
// The command line shared by apetool's commands: one parser per command
// (CLI11), a help layout of usage lines, description, options and an
// example, and the options every command that needs them defines the same
// way (-f, -j, -q, -v, -o, --output-dir, --keep-time, --delete-input, -r,
// --skip-existing).
#include <CLI/CLI.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace apetool {

// What a command's help shows besides its options.
struct CommandHelp {
  const char* name;         // "encode"
  const char* usage;        // lines after "usage: ", each starting with "apetool NAME"
  const char* description;  // what the command does, wrapped text
  const char* example;      // one or more example lines
};

// A parser for one command, with the shared help layout.
std::unique_ptr<CLI::App> MakeCommandParser(const CommandHelp& help);

// Parses argv (argv[0] is the command name). Returns -1 when the command
// should run; otherwise the exit status after printing the help (0) or a
// one-line usage error with a hint (1, on standard error).
int ParseCommandLine(CLI::App& parser, const CommandHelp& help, int argc, char** argv);

// Operands are checked after parsing, so that an unknown option is reported
// as such rather than as missing operands: -1 when there are some, else the
// usage error's status.
int RequireOperands(const std::vector<std::string>& operands, const char* name, const CommandHelp& help);

// A usage error found after parsing: one line with the hint; returns 1.
int UsageError(const CommandHelp& help, const std::string& message);

struct CommonOptions {
  bool force = false;       // -f: replace existing files
  int32_t threads = 0;      // -j: worker threads (0 until parsed: the processor count)
  bool quiet = false;       // -q: errors only
  int verbose = 0;          // -v: more detail (repeatable)
  std::string output;       // -o: the output of a single input ("-": standard output)
  std::string outputDir;    // --output-dir: where outputs of several inputs go
  bool keepTime = true;     // --keep-time / --no-keep-time (in-place edits: --keep-time, default off)
  bool deleteInput = false; // --delete-input
  bool recursive = false;   // -r: folder operands stand for the files in their tree
  bool skipExisting = false;// --skip-existing: outputs that exist are left, counted as skipped
};

// Which of the shared options a command offers.
enum CommonOption : unsigned {
  kForce = 1u << 0,
  kThreads = 1u << 1,
  kQuietVerbose = 1u << 2,
  kOutput = 1u << 3,
  kOutputDir = 1u << 4,
  kKeepTime = 1u << 5,
  kDeleteInput = 1u << 6,
  // --keep-time for a command that changes files in place: off unless
  // given (as metaflac's --preserve-modtime).
  kKeepEditedTime = 1u << 7,
  kRecursive = 1u << 8,
  kSkipExisting = 1u << 9,
};

void AddCommonOptions(CLI::App& parser, CommonOptions& options, unsigned which);

// After parsing: fills in defaults (the thread count).
void FinishCommonOptions(CommonOptions& options);

// The options of apetool checksums.
struct RipCheckOptions {
  std::string log;      // --log LOG: a ripping program's log to hold the figures against
  int64_t offset = 0;   // --offset N: read offset in frames, either sign
  bool json = false;    // --json
};

void AddRipCheckOptions(CLI::App& parser, RipCheckOptions& options);

}  // namespace apetool
