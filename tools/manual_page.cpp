/*
 * Turns a command's CLI11 options and help texts into roff source. ManualSection puts the parts
 * together from small helpers, which pass the text through RoffText and add their own macros and
 * font changes around it, so that only the text is escaped. A global pointer holds the string that
 * collects the sections.
 */
#include "tools/manual_page.h"

#include <vector>

namespace apetool {
namespace {

// Not owned: the caller's string must outlive the collecting. Null means that nothing is being
// collected.
std::string* g_sections = nullptr;

// "-j, --threads N": an option's names and value, bold and italic.
std::string OptionTerm(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += (names.empty() ? "" : ", ") + ("\\fB" + RoffText("-" + name) + "\\fR");
  for (const std::string& name : option.get_lnames()) names += (names.empty() ? "" : ", ") + ("\\fB" + RoffText("--" + name) + "\\fR");
  // An option that can stand without a value shows no placeholder. Otherwise the type name is cut
  // at its first colon, so "TEXT:FILE" gives "TEXT"; without a colon it is kept whole.
  if (option.get_expected_min() != 0) {
    const std::string type = option.get_type_name();
    names += " \\fI" + RoffText(type.substr(0, type.find(':'))) + "\\fR";
  }
  return names;
}

// The text's lines, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the line end, so "a\n" gives one line and no empty one after it.
    at = end + 1;
  }
  return lines;
}

// Lines of text as filled paragraphs: a blank line starts a new one.
std::string Paragraphs(const std::string& text) {
  std::string out = ".PP\n";
  for (const std::string& line : Lines(text)) out += line.empty() ? ".PP\n" : RoffText(line) + "\n";
  return out;
}

// Lines kept as they are (usage lines, examples).
std::string Verbatim(const std::string& text) {
  std::string out = ".PP\n.RS 4\n.nf\n";
  for (const std::string& line : Lines(text)) out += RoffText(line) + "\n";
  return out + ".fi\n.RE\n";
}

}  // namespace

std::string RoffText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // \& has no width but keeps ".wav" from being read as a macro. Only the first character of the
  // string is tested, which is why Paragraphs and Verbatim call this line by line.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out.insert(0, "\\&");
  return out;
}

std::string ManualSection(const CLI::App& parser, const CommandHelp& help) {
  std::string out = Verbatim(help.usage) + Paragraphs(help.description);
  out += ".PP\nOptions:\n";
  for (const CLI::Option* option : parser.get_options()) {
    if (option->get_snames().empty() && option->get_lnames().empty()) continue;  // an operand
    out += ".TP\n" + OptionTerm(*option) + "\n" + RoffText(option->get_description()) + "\n";
  }
  out += ".PP\nExamples:\n" + Verbatim(help.example);
  return out;
}

void CollectManualSections(std::string* sections) { g_sections = sections; }

std::string* ManualSections() { return g_sections; }

}  // namespace apetool
