// apetool cue SHEET.cue [--json]: what a CUE sheet holds.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "cue/cue_summary.h"
#include "tools/cli_options.h"
#include "tools/command.h"

namespace {

std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// mm:ss:ff of a count of CD frames, or "?" when unknown.
std::string FramesText(int64_t frames) {
  if (frames < 0) return "?";
  char text[48];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64, frames / 75 / 60,
                frames / 75 % 60, frames % 75);
  return text;
}

void PrintJson(const cue::CueSheetSummary& s) {
  std::printf("{\n");
  if (s.result == cue::kCueSyntaxError || s.result == cue::kCueScannerFailed ||
      s.result == cue::kCueCannotOpen || s.result == cue::kCueOutOfMemory) {
    std::printf("  \"error\": {\"message\": %s, \"line\": %d},\n", JsonText(s.errorText).c_str(),
                static_cast<int>(s.error.line));
  }
  std::printf("  \"title\": %s,\n  \"performer\": %s,\n", JsonText(s.title).c_str(),
              JsonText(s.performer).c_str());
  std::printf("  \"file\": {\"name\": %s, \"path\": %s, \"type\": %s, \"typeCode\": %d},\n",
              JsonText(s.fileName).c_str(), JsonText(s.audioFileName).c_str(),
              JsonText(s.fileType).c_str(), static_cast<int>(s.fileTypeCode));
  std::printf("  \"tracks\": [");
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const cue::CueTrackSummary& t = s.tracks[i];
    std::printf("%s\n    {\"number\": %d, \"title\": %s, \"performer\": %s, \"startBlock\": %d, "
                "\"finishBlock\": %d, \"durationFrames\": ",
                i ? "," : "", static_cast<int>(t.number), JsonText(t.title).c_str(),
                JsonText(t.performer).c_str(), static_cast<int>(t.startBlock),
                static_cast<int>(t.finishBlock));
    if (t.durationFrames < 0)
      std::printf("null}");
    else
      std::printf("%" PRId64 "}", t.durationFrames);
  }
  std::printf("%s]\n}\n", s.tracks.empty() ? "" : "\n  ");
}

void PrintText(const cue::CueSheetSummary& s) {
  std::printf("title:     %s\nperformer: %s\n", s.title.c_str(), s.performer.c_str());
  std::printf("file:      %s (%s)\n", s.fileName.c_str(), s.fileType.c_str());
  std::printf("tracks:    %zu\n", s.tracks.size());
  for (const cue::CueTrackSummary& t : s.tracks) {
    std::string end = t.finishBlock < 0 ? std::string("end") : std::to_string(t.finishBlock);
    std::printf("  %2d  blocks %d-%s  %s  %s", static_cast<int>(t.number),
                static_cast<int>(t.startBlock), end.c_str(), FramesText(t.durationFrames).c_str(),
                t.title.c_str());
    if (!t.performer.empty()) std::printf(" / %s", t.performer.c_str());
    std::printf("\n");
  }
}

const apetool::CommandHelp kHelp = {
    "cue",
    "apetool cue [OPTIONS] SHEET.cue\n",
    "Shows what a CUE sheet holds: the disc's title and performer, the audio\n"
    "file it names, and each track with its number, title, performer, block\n"
    "range and duration. With --json the same as one JSON object. Exit status\n"
    "0, or 1 when the sheet cannot be read (the reason on standard error).\n",
    "apetool cue album.cue\n"};

int RunCue(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  std::string sheetName;
  bool json = false;
  parser->add_option("SHEET", sheetName);
  parser->add_flag("--json", json, "print the sheet as JSON");
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (sheetName.empty()) return apetool::UsageError(kHelp, "expected SHEET");
  const char* sheet = sheetName.c_str();
  cue::CueSheetSummary summary;
  cue::CueLoadResult result = cue::SummarizeCueSheet(sheet, &summary);
  if (json) {
    PrintJson(summary);
  } else if (result == cue::kCueLoaded) {
    PrintText(summary);
  }
  // The loader has written why the sheet failed to stderr.
  return result == cue::kCueLoaded ? 0 : 1;
}

apetool::CommandRegistrar reg("cue", "show what a CUE sheet holds: disc, file and tracks", RunCue);

}  // namespace
