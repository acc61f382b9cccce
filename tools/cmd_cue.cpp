// apetool cue SHEET [--json]: what a CUE sheet holds.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/convert/input_judge.h"
#include "ape/album/album_image.h"
#include "cue/cue_summary.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/terminal_text.h"

namespace {

using Json = nlohmann::json;

// Two digits each for minutes, seconds and CD frames: 3, 5 and 9 give "03:05:09". The format pads
// but does not cut, so 100 minutes print as three digits; three ints of up to 11 characters and
// two colons fit the 48 bytes.
std::string PositionText(const cue::CuePosition& p) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(p.minutes), static_cast<int>(p.seconds),
                static_cast<int>(p.frames));
  return text;
}

// Negative means unknown and becomes null, while 0 stays a number, as block 0 is a real place for
// a track to start.
Json OrNull(int64_t value) { return value < 0 ? Json(nullptr) : Json(value); }
Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// Starts from an explicit object, so that a sheet without remarks gives {} where a default Json
// would give null.
Json Remarks(const cue::CueRemarks& remarks) {
  Json object = Json::object();
  for (const auto& [name, value] : remarks) object[name] = value;
  return object;
}

// Texts go in as the sheet has them, without Printable, because the JSON writer escapes control
// characters itself. An empty title or performer stays an empty string; only fields passed through
// OrNull, such as a path or a problem, turn into null.
Json ToJson(const cue::CueSheetSummary& s) {
  Json out;
  out["sheet"] = s.sheet;
  out["embedded"] = s.embedded;
  out["encoding"] = cue::CueEncodingName(s.encoding);
  out["title"] = s.title;
  out["performer"] = s.performer;
  out["songwriter"] = s.songwriter;
  out["composer"] = s.composer;
  out["arranger"] = s.arranger;
  out["message"] = s.message;
  out["catalog"] = s.catalog;
  out["cdTextFile"] = s.cdTextFile;
  out["rem"] = Remarks(s.remarks);
  Json files = Json::array();
  for (const cue::CueFileSummary& f : s.files) {
    // The sample rate is tested with > 0 rather than OrNull, since a rate of 0 also means that
    // none is known.
    files.push_back({{"name", f.name}, {"type", f.type}, {"line", f.line}, {"path", OrNull(f.path)},
                     {"format", OrNull(f.format)},
                     {"lengthMs", OrNull(f.lengthMs)}, {"blocks", OrNull(f.blocks)},
                     {"sampleRate", f.sampleRate > 0 ? Json(f.sampleRate) : Json(nullptr)}});
  }
  out["files"] = files;
  Json tracks = Json::array();
  for (const cue::CueTrackSummary& t : s.tracks) {
    // t.file counts from 0. A negative index or one past the list gives a null pointer, and the
    // track's file and path are then null. The pointer looks into s.files, which stays unchanged
    // here.
    const cue::CueFileSummary* file =
        t.file >= 0 && static_cast<size_t>(t.file) < s.files.size() ? &s.files[static_cast<size_t>(t.file)] : nullptr;
    Json track;
    track["position"] = t.position;
    track["number"] = t.number;
    track["type"] = t.type;
    track["file"] = file ? Json(file->name) : Json(nullptr);
    track["path"] = file ? OrNull(file->path) : Json(nullptr);
    track["title"] = t.title;
    track["performer"] = t.performer;
    track["songwriter"] = t.songwriter;
    track["composer"] = t.composer;
    track["arranger"] = t.arranger;
    track["message"] = t.message;
    track["isrc"] = t.isrc;
    track["flags"] = t.flags;
    // The flag decides, not the value, so a stated pregap of 00:00:00 is kept apart from none at
    // all.
    track["pregap"] = t.hasPregap ? Json(PositionText(t.pregap)) : Json(nullptr);
    track["postgap"] = t.hasPostgap ? Json(PositionText(t.postgap)) : Json(nullptr);
    Json indexes = Json::array();
    for (const cue::CueIndex& index : t.indexes)
      indexes.push_back({{"number", index.number}, {"position", PositionText(index.position)}, {"line", index.line}});
    track["indexes"] = indexes;
    track["rem"] = Remarks(t.remarks);
    track["startBlock"] = OrNull(t.startBlock);
    track["endBlock"] = OrNull(t.endBlock);
    track["durationFrames"] = OrNull(t.durationFrames);
    // Tested on its own because CueFramesText turns the number into text, which OrNull could no
    // longer recognise as unknown.
    track["duration"] = t.durationFrames < 0 ? Json(nullptr) : Json(cue::CueFramesText(t.durationFrames));
    track["playable"] = t.playable;
    track["problem"] = OrNull(t.problem);
    tracks.push_back(std::move(track));
  }
  out["tracks"] = tracks;
  out["warnings"] = s.warnings;
  return out;
}

// Every text taken from the sheet passes through Printable, which shows control characters as
// escapes, so a title cannot send control sequences to the terminal. A new field printed here
// needs the same.
void PrintText(const cue::CueSheetSummary& s) {
  using apetool::Printable;
  std::printf("title:     %s\nperformer: %s\n", Printable(s.title).c_str(), Printable(s.performer).c_str());
  for (size_t i = 0; i < s.files.size(); ++i) {
    const cue::CueFileSummary& f = s.files[i];
    // Files are numbered from 1, and only when there are several; the "file" column of the tracks
    // adds 1 to the index to agree with this.
    std::string label = s.files.size() == 1 ? "file:" : "file " + std::to_string(i + 1) + ":";
    std::printf("%-10s %s (%s) -> %s\n", label.c_str(), Printable(f.name).c_str(),
                f.type.empty() ? "no type" : Printable(f.type).c_str(),
                f.path.empty() ? "no audio file found" : Printable(f.path).c_str());
  }
  std::printf("tracks:    %zu\n", s.tracks.size());
  for (const cue::CueTrackSummary& t : s.tracks) {
    std::printf("  %2d  %02d %-6s", static_cast<int>(t.position), static_cast<int>(t.number), Printable(t.type).c_str());
    if (s.files.size() > 1 && t.file >= 0) std::printf("  file %d", static_cast<int>(t.file + 1));
    // A negative start block means the place is unknown, and then neither blocks nor duration are
    // printed. With a known start and an unknown end the row reads like "blocks 5000-end".
    if (t.startBlock >= 0) {
      // The blocks the sheet places it at; a duration only for what plays.
      std::string end = t.endBlock >= 0 ? std::to_string(t.endBlock) : std::string("end");
      std::printf("  blocks %lld-%s", static_cast<long long>(t.startBlock), end.c_str());
      // An audio track with a problem shows its blocks but no duration; a track that is not audio
      // keeps its duration even with one.
      if (t.problem.empty() || !t.audio) std::printf("  %s", cue::CueFramesText(t.durationFrames).c_str());
    }
    std::printf("  %s", Printable(t.title).c_str());
    if (!t.performer.empty()) std::printf(" / %s", Printable(t.performer).c_str());
    // Only a mark: RunCue has already written the reason to standard error.
    if (!t.problem.empty()) std::printf("  (cannot be played)");
    std::printf("\n");
  }
}

const apetool::CommandHelp kHelp = {
    "cue",
    "apetool cue [OPTIONS] SHEET\n",
    "Shows what a CUE sheet holds: the disc's title and performer, each FILE\n"
    "line with the audio file found for it (an APE file, or an image in\n"
    "another format apetool reads) and its format, and each track with its\n"
    "position (the N of 'SHEET|N'), number, type, file, title, performer,\n"
    "first and end block and duration. Blocks count at the audio file's\n"
    "sample rate (75 CD frames a second of it), or at 44100 a second when\n"
    "no audio file is found. SHEET is a .cue file, or an APE file whose tag\n"
    "holds a Cuesheet field. Warnings about the sheet, and why a track\n"
    "cannot be played (its audio file is not found, or it starts after the\n"
    "end of its audio, say), each with its line, go to standard error;\n"
    "control characters of the sheet's texts are shown as escapes. With\n"
    "--json the same as one JSON object (UTF-8). Exit status 0 (the sheet\n"
    "is listed, tracks that cannot be played too), or 1 when the sheet is\n"
    "refused (the reason on standard error, nothing on standard output).\n",
    "apetool cue album.cue\n"
    "apetool cue --json album.ape\n"};

// Parses, checks the operand count, judges the input, loads the sheet and only then prints. Each
// step before the printing returns on failure, so a refused sheet leaves standard output empty,
// which a caller reading the JSON can rely on.
int RunCue(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  // Operands are collected and counted after parsing, so that an unknown
  // option is reported as such rather than as an unexpected operand.
  std::vector<std::string> sheets;
  bool json = false;
  parser->add_option("SHEET", sheets);
  parser->add_flag("--json", json, "print the sheet as JSON");
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(sheets, "SHEET", kHelp); status >= 0) return status;
  // The vector accepts any number of operands, so a second sheet has to be turned away here.
  if (sheets.size() > 1) return apetool::UsageError(kHelp, "one SHEET at a time");
  const std::string& sheetName = sheets[0];
  // An empty answer means the input will do; otherwise the text is the reason, shown before any
  // attempt to load the sheet.
  if (const std::string wrong = ape::JudgeInput(sheetName, ape::InputRole::CueSheet); !wrong.empty()) {
    std::fprintf(stderr, "apetool cue: %s\n", wrong.c_str());
    return 1;
  }
  cue::CueSheetSummary summary;
  // The probe for audio files is passed in as an argument; this command is where the sheet reader
  // and the audio side are joined.
  const cue::CueLoadResult result = cue::SummarizeCueSheet(sheetName.c_str(), &summary, ape::ProbeAlbumImage);
  using apetool::Printable;
  // Comes before the result is tested, so the warnings gathered up to a refusal are shown along
  // with the error.
  for (const std::string& warning : summary.warnings)
    std::fprintf(stderr, "apetool cue: warning: %s\n", Printable(warning).c_str());
  if (result != cue::kCueLoaded) {
    std::fprintf(stderr, "apetool cue: %s\n", Printable(summary.errorText).c_str());
    return 1;
  }
  // A track that cannot be played is reported but does not change the exit status, since the sheet
  // itself was listed.
  for (const cue::CueTrackSummary& t : summary.tracks)
    if (!t.problem.empty()) std::fprintf(stderr, "apetool cue: %s\n", Printable(t.problem).c_str());
  if (json) return apetool::PrintJson(ToJson(summary)) ? 0 : 1;
  PrintText(summary);
  // printf's results are not looked at above, so the flush is where a failed write turns into
  // status 1.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

// As with the other commands, this object exists for its constructor, which receives the name, the
// summary and RunCue at start-up.
apetool::CommandRegistrar reg("cue", "show what a CUE sheet holds: disc, files and tracks", RunCue);

}  // namespace
