// apetool tag: lists and edits the tags of APE files.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/codec/console.h"
#include "ape/codec/job_result.h"
#include "ape/codec/tag_job.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/json_output.h"

namespace {

// Collects the requested changes into one TagEditOptions, checks them as a whole, and then applies
// them to the files one by one through EditApeTag. That call also fills a TagListing, which
// PrintText shows at once or Json turns into an object kept for the end. SplitAssignment serves
// the three options of the form NAME=something. Usage errors are found before the first file is
// opened for editing, whereas a file that fails is reported and the loop goes on.
const apetool::CommandHelp kHelp = {
    "tag",
    "apetool tag [OPTIONS] FILE...\n",
    "Lists the tag of each APE file, or edits it in place. The tag is written\n"
    "as an APE tag (version 2000, with header and footer) after the audio; the\n"
    "audio is never rewritten, and an ID3v1 tag at the end of the file stays\n"
    "behind the new tag. The changes run in this order: --remove-all, --remove,\n"
    "--set and --set-binary, then --export from the result. --set NAME=VALUE\n"
    "replaces the item NAME; several --set for one NAME make one item holding\n"
    "every value; --set NAME= removes it. --set-binary NAME=PATH embeds a file\n"
    "(its name, a zero byte, its bytes), as cover art is stored. --export\n"
    "NAME=PATH writes an item to PATH (- for standard output): a binary item's\n"
    "data, a text item's values one per line (on standard output ending in a\n"
    "line end); with several files, %f in PATH stands for each file's name\n"
    "without its extension. Read-only items refuse --set and --remove;\n"
    "--remove-all removes them too, and the ID3v1 tag. An edited file gets the\n"
    "time of the edit unless --keep-time keeps its modification time.\n"
    "Without changes, or with -l, the tag is listed (NAME=VALUE lines, one per\n"
    "value; with --json one JSON object per file, an array for several).\n"
    "Common item names: Title, Artist, Album, Album Artist, Year, Track (n or\n"
    "n/total), Disc, Genre, Comment, Composer, Cuesheet, Cover Art (Front).\n"
    "Files that cannot be edited safely (cut short, unknown data after the\n"
    "audio) are refused and left as they are. Exit status 0, or 1 when any\n"
    "file failed (the others are still done).\n",
    "apetool tag album.ape\n"
    "apetool tag --set 'Artist=Someone' --set 'Title=Song' --set Track=3/12 song.ape\n"
    "apetool tag --set-binary 'Cover Art (Front)=cover.jpg' *.ape\n"
    "apetool tag --export 'Cover Art (Front)=%f.jpg' *.ape\n"};

// "NAME=VALUE" split at its first '='; false without one.
bool SplitAssignment(const std::string& text, std::pair<std::string, std::string>* out) {
  // Later equals signs stay in the value: \"Comment=a=b\" gives \"Comment\" and \"a=b\". Either
  // half may come out empty, so callers that need a value test for it; on false the pair is left
  // untouched.
  const size_t equals = text.find('=');
  if (equals == std::string::npos) return false;
  *out = {text.substr(0, equals), text.substr(equals + 1)};
  return true;
}

const char* TypeName(ape::TagItemListing::Type type) {
  switch (type) {
    case ape::TagItemListing::Type::Binary: return "binary";
    case ape::TagItemListing::Type::Locator: return "locator";
    // Text leaves the switch and shares the return below with any value outside the enumeration.
    // With no default label, compilers can warn when a new enumerator is not handled here.
    case ape::TagItemListing::Type::Text: break;
  }
  return "text";
}

void PrintText(const std::string& file, const ape::TagListing& listing, bool several) {
  // With several files each line starts with its file's name, so that lines can be told apart; a
  // single file gets bare NAME=VALUE lines.
  const std::string prefix = several ? file + ":" : "";
  if (listing.items.empty()) {
    std::printf("%s%s\n", prefix.c_str(), listing.hasId3v1 ? "(an empty ID3v1 tag)" : "(no tag)");
    return;
  }
  for (const ape::TagItemListing& item : listing.items) {
    const char* readOnly = item.readOnly ? " [read-only]" : "";
    // Binary data is described, not printed, for example Cover Art (Front)=<5120 bytes from
    // cover.jpg>. The \"from\" part goes when no file name is stored.
    if (item.type == ape::TagItemListing::Type::Binary) {
      std::printf("%s%s=<%lld bytes%s%s>%s\n", prefix.c_str(), item.name.c_str(), static_cast<long long>(item.dataBytes),
                  item.fileName.empty() ? "" : " from ", item.fileName.c_str(), readOnly);
      continue;
    }
    // One line per value, so the name is repeated for an item with several values and an item
    // without values prints nothing.
    for (const std::string& value : item.values) {
      std::printf("%s%s=%s%s\n", prefix.c_str(), item.name.c_str(), value.c_str(), readOnly);
    }
  }
}

nlohmann::json Json(const std::string& file, const ape::TagListing& listing) {
  nlohmann::json items = nlohmann::json::array();
  for (const ape::TagItemListing& item : listing.items) {
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
    // an array of arrays.
    nlohmann::json entry = {{"name", item.name}, {"type", TypeName(item.type)}, {"readOnly", item.readOnly}};
    // The keys depend on the type: binary items have fileName and size, the others have values,
    // which is an array even for a single value. Readers should look at \"type\" first.
    if (item.type == ape::TagItemListing::Type::Binary) {
      entry["fileName"] = item.fileName;
      entry["size"] = item.dataBytes;
    } else {
      entry["values"] = item.values;
    }
    items.push_back(std::move(entry));
  }
  return {{"file", file}, {"tag", listing.kind}, {"id3v1", listing.hasId3v1}, {"items", items}};
}

int RunTag(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> files, sets, binaries, removes, exports;
  bool removeAll = false;
  bool list = false;
  bool json = false;
  parser->add_option("FILE", files);
  // Without allow_extra_args(false), an option bound to a vector would go on taking arguments, and
  // in \"--set Title=Song a.ape\" the file name would be taken as a second assignment.
  parser->add_option("--set", sets, "set a text item (repeatable)")->type_name("NAME=VALUE")->allow_extra_args(false);
  parser->add_option("--set-binary", binaries, "embed a file as a binary item")->type_name("NAME=PATH")->allow_extra_args(false);
  parser->add_option("--remove", removes, "remove an item")->type_name("NAME")->allow_extra_args(false);
  parser->add_flag("--remove-all", removeAll, "remove every item and the ID3v1 tag");
  parser->add_option("--export", exports, "write an item to a file")->type_name("NAME=PATH")->allow_extra_args(false);
  parser->add_flag("-l,--list", list, "list the tag after the changes");
  parser->add_flag("--json", json, "list as JSON");
  apetool::AddCommonOptions(*parser, options, apetool::kForce | apetool::kKeepEditedTime | apetool::kQuietVerbose);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(files, "FILE", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);

  ape::TagEditOptions edit;
  edit.removeAll = removeAll;
  edit.replaceExports = options.force;
  edit.keepTime = options.keepTime;
  for (const std::string& name : removes) edit.remove.push_back(ape::CommandLineTextToUtf8(name.c_str()));
  std::pair<std::string, std::string> pair;
  for (const std::string& text : sets) {
    // An empty value is let through here, unlike in the two loops below, because --set NAME= is
    // the request to remove an item.
    if (!SplitAssignment(ape::CommandLineTextToUtf8(text.c_str()), &pair))
      return apetool::UsageError(kHelp, "--set needs NAME=VALUE, not '" + text + "'");
    // Stores a copy, so the same pair can be filled again for the next assignment.
    edit.setText.push_back(pair);
  }
  for (const std::string& text : binaries) {
    if (!SplitAssignment(text, &pair) || pair.second.empty())
      return apetool::UsageError(kHelp, "--set-binary needs NAME=PATH, not '" + text + "'");
    edit.setBinary.push_back(pair);
  }
  for (const std::string& text : exports) {
    if (!SplitAssignment(text, &pair) || pair.second.empty())
      return apetool::UsageError(kHelp, "--export needs NAME=PATH, not '" + text + "'");
    // Expands the path with a trial name to learn whether it depends on the file: \"%f.jpg\"
    // changes and passes, \"cover.jpg\" stays the same and is refused, since each file would write
    // to that one path. Standard output is exempt.
    if (files.size() > 1 && pair.second != "-" && ape::ExpandExportPath(pair.second, "a") == pair.second)
      return apetool::UsageError(kHelp, "--export to one PATH for several files: put %f in it");
    edit.exports.push_back(pair);
  }
  if (const std::string problem = ape::CheckTagEditOptions(edit); !problem.empty())
    return apetool::UsageError(kHelp, problem);
  // Listing is the default only when nothing else was asked for; an export alone, like an edit
  // alone, prints no listing unless -l or --json is given.
  const bool show = list || json || (!ape::ChangesTag(edit) && edit.exports.empty());

  int status = 0;
  nlohmann::json reports = nlohmann::json::array();
  for (const std::string& file : files) {
    // A copy for each file, because the loop below overwrites the export paths; expanding them in
    // edit itself would leave the first file's name in place of %f for all later files.
    ape::TagEditOptions forFile = edit;
    for (auto& [name, path] : forFile.exports) {
      if (path != "-") path = ape::ExpandExportPath(path, file);
    }
    ape::TagListing listing;
    const ape::JobResult result = ape::EditApeTag(file.c_str(), forFile, &listing);
    // The listing is used only after success; a failed file adds nothing to the output but still
    // sets the exit status.
    if (result.status != ape::kJobOk) {
      std::fprintf(stderr, "apetool tag: %s\n", result.message.c_str());
      status = ape::kJobError;
      continue;
    }
    if (json) {
      reports.push_back(Json(file, listing));
    } else if (show) {
      PrintText(file, listing, files.size() > 1);
    }
  }
  // The shape follows the number of files named, not the number that succeeded: two files of which
  // one failed still give an array, with one element. When every file failed, no JSON is printed
  // at all.
  if (json && !reports.empty() && !apetool::PrintJson(files.size() == 1 ? reports[0] : reports)) return 1;
  return std::fflush(stdout) == 0 ? status : 1;
}

apetool::CommandRegistrar reg("tag", "list and edit the tags of APE files", RunTag);

}  // namespace
