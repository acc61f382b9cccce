#pragma once
// apetool's manual page (roff, man(7) macros), made from the very texts
// the --help of the tool and of each command print, so that the two never
// disagree: `apetool --man` writes it, and the build installs it as
// apetool.1.
#include <CLI/CLI.hpp>

#include <string>

#include "tools/cli_options.h"

namespace apetool {

// Text as roff input: backslashes and minus signs escaped, a line that
// would start with a control character guarded.
std::string RoffText(const std::string& text);

// One command's part of the page: its usage lines, description, options and
// examples, as its --help shows them.
std::string ManualSection(const CLI::App& parser, const CommandHelp& help);

// While collecting, ParseCommandLine appends each command's section here
// instead of parsing (and the command returns at once); nullptr ends it.
void CollectManualSections(std::string* sections);
std::string* ManualSections();

}  // namespace apetool
