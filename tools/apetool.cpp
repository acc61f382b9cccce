// apetool: the command-line front end. Each command lives in its own file and
// registers itself; this file only dispatches.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "ape/output/output_file.h"
#include "tools/command.h"
#include "tools/manual_page.h"

#ifndef APETOOL_VERSION
// Must be a string literal, because PrintManual joins it to its neighbours at compile time.
#define APETOOL_VERSION "0"
#endif

namespace apetool {
namespace {
// Created on first use, so registrars in other source files can add commands during static
// initialization, whatever order those files are initialized in. The map keeps the commands sorted
// by name, which is the order of the help and the manual.
std::map<std::string, Command>& Registry() {
  static std::map<std::string, Command> commands;
  return commands;
}

// The texts of `apetool --help`, which the manual page shares.
const char kSynopsis[] =
    "apetool COMMAND [OPTIONS] [FILE...]\n"
    "apetool COMMAND --help\n"
    "apetool --version\n"
    "apetool --man\n";
const char kOverview[] = "APE lossless audio: inspect, encode, decode, verify, tag, split and play.";
const char kExitStatus[] =
    "0 success; 1 an error (a usage error, a file that cannot be read or\n"
    "written, a file the decoder refuses); 2 a file was read to its end and\n"
    "found damaged (frames that failed their check, a file cut short, a stored\n"
    "WAV header that disagrees). A command given several files goes on after a\n"
    "failed one and exits with the worst status.\n";

// Indents the second and later synopsis lines by seven spaces, the width of "usage: ". The final
// newline gets no indent because nothing follows it.
void PrintUsage() {
  std::string synopsis = "usage: ";
  for (const char* p = kSynopsis; *p != '\0'; ++p) {
    synopsis += *p;
    if (*p == '\n' && p[1] != '\0') synopsis += "       ";
  }
  std::printf("%s\n%s\n\ncommands:\n", synopsis.c_str(), kOverview);
  ForEachCommand([](const Command& c) { std::printf("  %-9s %s\n", c.name, c.summary); });
  std::printf("\nexit status: %s", kExitStatus);
}

// The manual page: the overview and every command's --help, section by
// section (each command hands over its section when its parser is built).
int PrintManual() {
  std::string sections;
  // From here until the matching call with nullptr, commands add their manual text to this local
  // string.
  CollectManualSections(&sections);
  std::string page = ".TH APETOOL 1 \"\" \"apetool " APETOOL_VERSION "\" \"User Commands\"\n.SH NAME\n";
  page += "apetool \\- " + RoffText(kOverview) + "\n.SH SYNOPSIS\n.nf\n";
  // Every synopsis line has to end in a newline, or strchr returns null and the loop breaks down.
  for (const char* p = kSynopsis; *p != '\0';) {
    const char* end = std::strchr(p, '\n');
    page += "\\fB" + RoffText(std::string(p, end)) + "\\fR\n";
    p = end + 1;
  }
  page += ".fi\n.SH COMMANDS\n";
  ForEachCommand([](const Command& c) {
    // ForEachCommand takes a plain function pointer, so this lambda cannot capture sections and
    // fetches the string through ManualSections. The heading goes in before the command runs, so
    // the command's text lands beneath it.
    std::string* out = ManualSections();
    *out += ".SS \"apetool " + std::string(c.name) + "\"\n" + RoffText(c.summary) + ".\n";
    // argv needs writable characters, so the name is copied; one longer than 31 characters would
    // be cut.
    char name[32];
    std::snprintf(name, sizeof name, "%s", c.name);
    char* argv[] = {name, nullptr};
    c.run(1, argv);
  });
  // Withdraws the pointer before sections goes out of scope.
  CollectManualSections(nullptr);
  page += sections;
  page += ".SH EXIT STATUS\n" + RoffText(kExitStatus);
  page += ".SH SEE ALSO\n\\fBflac\\fR(1), \\fBmetaflac\\fR(1), \\fBwavpack\\fR(1), \\fBwvunpack\\fR(1), "
          "\\fBwvtag\\fR(1), \\fBshnsplit\\fR(1)\n";
  std::fputs(page.c_str(), stdout);
  // Output is buffered, so a full disk or closed pipe may only show at the flush; it then becomes
  // exit status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}
}  // namespace

CommandRegistrar::CommandRegistrar(const char* name, const char* summary, int (*run)(int, char**)) {
  // Registering a name again replaces the earlier command.
  Registry()[name] = Command{name, summary, run};
}

// Returns null for an unknown name. The pointer refers to the entry in the map and stays valid
// when others are added.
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
  // An interrupted write leaves no temporary file behind.
  ape::InstallOutputCleanup();
  if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
                    std::strcmp(argv[1], "help") == 0)) {
    PrintUsage();
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Accepted only as the sole argument; with anything after it, --man is looked up as a command
  // name.
  if (argc == 2 && std::strcmp(argv[1], "--man") == 0) return PrintManual();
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
  // Drops the program name, so the command finds its own name in argv[0]: three arguments become
  // two. PrintManual calls run with the same layout.
  return command->run(argc - 1, argv + 1);
}
