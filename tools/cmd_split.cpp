// apetool split: an album image into one tagged file per track.
#include <cstdio>
#include <string>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/convert/input_judge.h"
#include "ape/split/split_job.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"

namespace {

const apetool::CommandHelp kHelp = {
    "split",
    "apetool split [OPTIONS] SHEET\n",
    "Writes one file per audio track of a CUE sheet, holding exactly the\n"
    "track's samples. SHEET is a .cue file beside its audio, or an APE file\n"
    "whose tag holds the sheet (a Cuesheet item). The files go into the\n"
    "sheet's folder, or into DIR (-o or --output-dir, made when missing), as\n"
    "APE files at the source's compression level (or --level), or as WAV\n"
    "files. Names come from --name TEMPLATE (default \"%n - %t\"): %n the track\n"
    "number (two digits), %t its title, %p its performer (else the disc's),\n"
    "%a the album, %y the year, %g the genre, %% a percent sign; characters\n"
    "that file names cannot hold become '_', and a template may not name\n"
    "folders. Each file is tagged from the sheet: Title, Artist (the track's\n"
    "performer, else the disc's), Album, Album Artist, Track (n/total), Year,\n"
    "Genre and Comment (from REM DATE, REM GENRE, REM COMMENT); WAV files get\n"
    "them as a LIST INFO chunk. Every output is checked first: an existing\n"
    "file is kept unless -f, and then nothing is written. Tracks are written\n"
    "-j at a time (each file the same whatever -j), each one appearing only\n"
    "when complete, with a line per track on standard error. Exit status 0,\n"
    "2 when frames failed their check (written as silence), 1 on errors.\n",
    "apetool split album.cue\n"
    "apetool split -o tracks --format wav --name '%n %p - %t' album.ape\n"};

int RunSplit(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> sheets;
  std::string format = "ape";
  std::string nameTemplate = ape::kDefaultTrackNameTemplate;
  int32_t level = 0;
  parser->add_option("SHEET", sheets);
  parser->add_option("--format", format, "ape (default) or wav")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"ape", "wav"}));
  parser->add_option("--name", nameTemplate, "file names of the tracks (default \"%n - %t\")")->type_name("TEMPLATE");
  parser->add_option("-l,--level", level, "compression level of APE tracks (default: the source's)")
      ->type_name("N")
      ->check(CLI::IsMember({1000, 2000, 3000, 4000, 5000}));
  std::string folder;
  parser->add_option("-o", folder, "the folder of the tracks, as --output-dir")->type_name("DIR");
  apetool::AddCommonOptions(*parser, options,
                            apetool::kOutputDir | apetool::kForce | apetool::kThreads | apetool::kQuietVerbose);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(sheets, "SHEET", kHelp); status >= 0) return status;
  if (sheets.size() > 1) return apetool::UsageError(kHelp, "one SHEET at a time");
  if (!folder.empty() && !options.outputDir.empty() && folder != options.outputDir)
    return apetool::UsageError(kHelp, "-o and --output-dir name two folders");
  apetool::FinishCommonOptions(options);

  ape::SplitOptions split;
  split.outputDir = !folder.empty() ? folder : options.outputDir;
  split.format = format == "wav" ? ape::SplitFormat::Wav : ape::SplitFormat::Ape;
  split.nameTemplate = nameTemplate;
  split.level = level;
  split.threads = options.threads;
  split.force = options.force;
  const std::string& sheet = sheets[0];
  if (const std::string wrong = ape::JudgeInput(sheet, ape::InputRole::CueSheet); !wrong.empty()) {
    std::fprintf(stderr, "apetool split: %s\n", wrong.c_str());
    return 1;
  }
  const ape::JobResult result = ape::SplitAlbum(sheet, split, [&](const ape::SplitTrackReport& track) {
    const std::string what = sheet + "|" + std::to_string(track.position);
    if (track.result.status == ape::kJobError) {
      std::fprintf(stderr, "apetool split: %s: %s\n", what.c_str(), track.result.message.c_str());
      return;
    }
    apetool::PrintJobProblems("split", what, track.result);
    if (options.quiet) return;
    const double seconds = track.result.sampleRate > 0 ? double(track.result.audioBlocks) / track.result.sampleRate : 0;
    std::fprintf(stderr, "apetool split: %s -> %s: %.2f s of audio\n", what.c_str(), track.output.c_str(), seconds);
  });
  for (const std::string& note : result.notes) std::fprintf(stderr, "apetool split: warning: %s\n", note.c_str());
  if (result.status == ape::kJobError && !result.message.empty())
    std::fprintf(stderr, "apetool split: %s: %s\n", sheet.c_str(), result.message.c_str());
  return result.status;
}

apetool::CommandRegistrar reg("split", "split an album into tagged tracks by its CUE sheet", RunSplit);

}  // namespace
