/*
 * Builds one CLI11 parser per command, gives it the shared options, and turns the outcome of
 * parsing into an exit status. A command makes its parser, adds options bound to variables that
 * must live until parsing is over, then calls ParseCommandLine: -1 means carry on, 0 or more means
 * return that status at once. RequireOperands answers in the same way. FinishCommonOptions comes
 * last, since it settles defaults from the parsed values. When ManualSections returns a string,
 * nothing is parsed and the command's manual section is appended to that string instead.
 */
#include "tools/cli_options.h"

#include <cstdio>
#include <cerrno>
#include <cstdlib>

#include "ape/codec/thread_count.h"
#include "tools/manual_page.h"

namespace apetool {
namespace {

// usage lines, description, options, example.
class HelpFormatter final : public CLI::Formatter {
 public:
  explicit HelpFormatter(const CommandHelp& help) : help_(help) { column_width(24); }

  std::string make_help(const CLI::App* app, std::string, CLI::AppFormatMode mode) const override {
    std::string out = "usage: ";
    // Usage lines after the first are indented by seven spaces, the width of "usage: "; a newline
    // that ends the text gets no indent after it.
    for (const char* p = help_.usage; *p != '\0'; ++p) {
      out += *p;
      if (*p == '\n' && p[1] != '\0') out += "       ";
    }
    if (out.back() != '\n') out += '\n';
    out += '\n';
    out += help_.description;
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    if (out.back() != '\n') out += '\n';
    out += '\n';
    std::string groups = make_groups(app, mode);
    // If the groups are empty or only newlines, the search gives npos and erase clears the whole
    // string.
    groups.erase(0, groups.find_first_not_of('\n'));
    out += groups;
    while (out.size() > 1 && out[out.size() - 1] == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    out += "\nexample:\n";
    // The loop has no step of its own: p jumps past each newline, so "a\nb\n" gives two indented
    // lines and no blank third one.
    for (const char* p = help_.example; *p != '\0';) {
      const char* end = p;
      while (*end != '\0' && *end != '\n') ++end;
      out += "  ";
      out.append(p, end);
      out += '\n';
      p = *end == '\n' ? end + 1 : end;
    }
    return out;
  }

  // The operands are described in the usage lines and the description.
  std::string make_positionals(const CLI::App*) const override { return ""; }
  // "-j,--threads", "--keep-time,--no-keep-time": the names alone.
  std::string make_option_name(const CLI::Option* option, bool) const override {
    std::string names;
    for (const std::string& name : option->get_snames()) names += (names.empty() ? "-" : ",-") + name;
    for (const std::string& name : option->get_lnames()) names += (names.empty() ? "--" : ",--") + name;
    return names;
  }
  // " N": the value's name without the checks CLI11 appends to it.
  std::string make_option_opts(const CLI::Option* option) const override {
    // Flags can be given without a value, so their minimum is 0 and no value name is shown.
    if (option->get_expected_min() == 0) return "";
    const std::string type = option->get_type_name();
    // CLI11 joins type name and check description with a colon: -j yields "N:N", which is cut to
    // "N". Without a colon, find gives npos and the whole name stays.
    return " " + type.substr(0, type.find(':'));
  }

 private:
  // The copy holds pointers, not text, so the strings must outlive the parser; those of a
  // namespace-scope constant do.
  CommandHelp help_;
};

std::string Hint(const CommandHelp& help) { return " (see apetool " + std::string(help.name) + " --help)"; }

// CLI11's messages, turned into the tool's one-line form.
std::string UsageText(const CLI::App& parser, const CLI::ParseError& e) {
  const std::string what = e.what();
  // Gives what follows prefix, or an empty string when the message starts differently, so callers
  // read empty as "another wording" and can fall back to the full message.
  auto after = [&what](const std::string& prefix) {
    return what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size()) : std::string();
  };
  if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
    std::string extra = after("The following argument was not expected: ");
    if (extra.empty()) extra = after("The following arguments were not expected: ");
    if (extra.empty()) return what;
    // Only the first of several arguments is named: "--foo bar" is reported as '--foo'.
    const std::string first = extra.substr(0, extra.find(' '));
    // A lone "-" has size 1 and so counts as an argument, not as an option.
    return first.size() > 1 && first[0] == '-' ? "unknown option '" + first + "'"
                                               : "unexpected argument '" + first + "'";
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    // Named by its short form when it has one ("-j" rather than "--threads").
    std::string option = what.substr(0, what.find(':'));
    // The lookup gives null for an unknown name, and the name from the message is then kept.
    if (const CLI::Option* o = parser.get_option_no_throw(option); o != nullptr && !o->get_snames().empty())
      option = "-" + o->get_snames().front();
    if (what.find("missing") != std::string::npos) return option + " needs a value";
    return what;
  }
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // The name ends at the first space: "SHEET is required" becomes "expected SHEET".
    const std::string name = what.substr(0, what.find(' '));
    return "expected " + name;
  }
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) {
    // Our validators say the whole thing; CLI11 puts the option in front.
    const size_t colon = what.find(": ");
    // Drops everything up to the first ": ", so "--threads: -j takes ..." starts at "-j takes".
    return colon == std::string::npos ? what : what.substr(colon + 2);
  }
  if (dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
    const std::string rest = after("Could not convert: ");
    const size_t eq = rest.find(" = ");
    // "Could not convert: --json = abc" becomes "invalid value 'abc' for --json"; the 3 skips " =
    // ". With any other wording rest is empty and the raw message is returned below.
    if (eq != std::string::npos) return "invalid value '" + rest.substr(eq + 3) + "' for " + rest.substr(0, eq);
  }
  return what;
}

}  // namespace

std::unique_ptr<CLI::App> MakeCommandParser(const CommandHelp& help) {
  auto parser = std::make_unique<CLI::App>(help.description, std::string("apetool ") + help.name);
  parser->formatter(std::make_shared<HelpFormatter>(help));
  // Defaults are copied into an option when it is added, so this must come before the command adds
  // its own.
  parser->option_defaults()->group("options");
  parser->set_help_flag("-h,--help", "print this help and exit")->group("options");
  return parser;
}

int ParseCommandLine(CLI::App& parser, const CommandHelp& help, int argc, char** argv) {
  // The section is made from the parser, so all options must have been added by now. Returning 0
  // makes the command stop before doing any work.
  if (std::string* sections = ManualSections(); sections != nullptr) {
    *sections += ManualSection(parser, help);
    return 0;
  }
  try {
    parser.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // CallForHelp derives from ParseError, so its handler has to stand first, or --help would end
    // as a usage error.
    std::fputs(parser.help().c_str(), stdout);
    // The text may still be in the buffer after fputs; the flush brings a failed write to light.
    return std::fflush(stdout) == 0 ? 0 : 1;
  } catch (const CLI::ParseError& e) {
    return UsageError(help, UsageText(parser, e));
  }
  return -1;
}

int RequireOperands(const std::vector<std::string>& operands, const char* name, const CommandHelp& help) {
  return operands.empty() ? UsageError(help, std::string("expected ") + name) : -1;
}

int UsageError(const CommandHelp& help, const std::string& message) {
  std::fprintf(stderr, "apetool %s: %s%s\n", help.name, message.c_str(), Hint(help).c_str());
  return 1;
}

void AddCommonOptions(CLI::App& parser, CommonOptions& options, unsigned which) {
  if (which & kOutput)
    parser.add_option("-o,--output", options.output, "the output file of a single input (- for standard output)")
        ->type_name("FILE");
  if (which & kOutputDir)
    parser.add_option("--output-dir", options.outputDir, "write the outputs into DIR (made when missing)")
        ->type_name("DIR");
  if (which & kForce) parser.add_flag("-f,--force", options.force, "replace output files that exist");
  if (which & kSkipExisting)
    parser.add_flag("--skip-existing", options.skipExisting, "leave outputs that exist (counted as skipped)");
  if (which & kRecursive)
    parser.add_flag("-r,--recursive", options.recursive,
                    "take the files in folder operands and their sub-folders");
  if (which & kThreads)
    parser.add_option("-j,--threads", options.threads, "threads to use (default 0: one per processor)")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) -> std::string {
              char* end = nullptr;
              const long n = std::strtol(text.c_str(), &end, 10);
              // Returning an empty string accepts the value. "8x" leaves end at the x, and a
              // number too large for long is clamped by strtol and fails the upper bound. Empty
              // text needs its own test, because end then points at the terminator as it does
              // after a good number.
              if (text.empty() || *end != '\0' || n < 0 || n > 256)
                return "-j takes a thread count from 0 to 256, not '" + text + "'";
              return "";
            },
            "N"));
  // The "!" makes --no-keep-time set the flag to false.
  if (which & kKeepTime)
    parser.add_flag("--keep-time,!--no-keep-time", options.keepTime,
                    "give the output the input's modification time (default: on)");
  // This bit and kKeepTime both register --keep-time, and CLI11 throws when a name is added twice,
  // so a command passes at most one of them.
  if (which & kKeepEditedTime) {
    // The member starts as true; it must be turned off here, before parsing, for the option to be
    // off unless given.
    options.keepTime = false;
    parser.add_flag("--keep-time", options.keepTime, "keep each file's modification time (default: off)");
  }
  if (which & kDeleteInput)
    parser.add_flag("--delete-input", options.deleteInput,
                    "delete each input once its output is written and verified");
  if (which & kQuietVerbose) {
    parser.add_flag("-q,--quiet", options.quiet, "print errors only");
    // Bound to an int, the flag counts its uses: -v -v gives 2.
    parser.add_flag("-v,--verbose", options.verbose, "print more detail");
  }
}

void FinishCommonOptions(CommonOptions& options) {
  if (options.threads <= 0) options.threads = ape::DefaultThreadCount();
  // Quiet wins over -v whatever their order on the command line.
  if (options.quiet) options.verbose = 0;
}

void AddRipCheckOptions(CLI::App& parser, RipCheckOptions& options) {
  parser.add_option("--log", options.log, "an EAC or XLD log: check every CRC and AccurateRip value it states")
      ->type_name("LOG");
  parser.add_option("--offset", options.offset, "compute at a read offset of N frames (negative: earlier audio)")
      ->type_name("N")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so a leftover value
            // would make a good number fail.
            errno = 0;
            const long long n = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || errno != 0 || n < -1000000 || n > 1000000)
              return "--offset takes a number of frames from -1000000 to 1000000, not '" + text + "'";
            return "";
          },
          ""));
  parser.add_flag("--json", options.json, "print the figures as JSON");
}

}  // namespace apetool
