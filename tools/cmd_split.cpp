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

// Translates the command line into one SplitOptions and passes it with the sheet to SplitAlbum,
// which does the splitting. Progress comes back through a callback that receives a
// SplitTrackReport and prints that track's error, or its problems and a summary line. What
// concerns the album as a whole, its notes and its own error message, is printed after SplitAlbum
// returns. The exit status is the one in SplitAlbum's result, so the callback only prints and
// decides nothing.
const apetool::CommandHelp kHelp = {
    "split",
    "apetool split [OPTIONS] SHEET\n",
    "Writes one file per audio track of a CUE sheet, holding exactly the\n"
    "track's samples. SHEET is a .cue file beside its audio, or an APE file\n"
    "whose tag holds the sheet (a Cuesheet item). The audio (the file the\n"
    "sheet's FILE line names, or one of the same name and another extension)\n"
    "may be an APE file or an image in another format: WAV, FLAC, WavPack,\n"
    "AIFF, Wave64, RF64 or CAF. The files go into the sheet's folder, or into\n"
    "DIR (-o or --output-dir, made when missing), as APE files (at the APE\n"
    "image's compression level, 2000 for other images, or --level), as WAV or\n"
    "as FLAC files (--format). Names come from --name TEMPLATE (default\n"
    "\"%n - %t\"): %n the track number (two digits), %t its title, %p its\n"
    "performer (else the disc's), %a the album, %y the year, %g the genre, %%\n"
    "a percent sign; a '/' makes folders inside the output folder (\"%p/%a/%n\n"
    "- %t\"); characters that file names cannot hold become '_'. Each file is\n"
    "tagged from the sheet: Title, Artist (the track's performer, else the\n"
    "disc's), Album, Album Artist, Track (n/total), Year, Genre and Comment\n"
    "(from REM DATE, REM GENRE, REM COMMENT) and ISRC; WAV files get what\n"
    "their LIST INFO chunk can hold, FLAC files Vorbis comments and their MD5\n"
    "signature. The first track starts at the start of its file, so audio\n"
    "before its INDEX 01 (a hidden track) is part of it; --htoa writes that\n"
    "audio as track 00 instead. --gain measures every track first and gives\n"
    "each APE or FLAC file its ReplayGain items, as apetool gain writes them:\n"
    "the track's gain and peak, and the album's over all the tracks written.\n"
    "Every output is checked first: an existing file is kept unless -f, and\n"
    "then nothing is written. Tracks are written -j at a time (each file the\n"
    "same whatever -j), each one appearing only when complete, with a line\n"
    "per track on standard error. Exit status 0, 2 when frames failed their\n"
    "check (written as silence), 1 on errors.\n",
    "apetool split album.cue\n"
    "apetool split -o tracks --format wav --name '%n %p - %t' album.ape\n"
    "apetool split --format flac --name '%p/%a/%n - %t' album.cue\n"
    "apetool split --gain -o tracks album.cue\n"};

int RunSplit(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> sheets;
  std::string format = "ape";
  std::string nameTemplate = ape::kDefaultTrackNameTemplate;
  // Zero is not among the values --level accepts, so it can stand for \"no level given\" when it
  // reaches SplitOptions.
  int32_t level = 0;
  parser->add_option("SHEET", sheets);
  bool hiddenTrack = false;
  // The member check rejects other spellings during parsing, so the code further down sees only
  // these three words or the default.
  parser->add_option("--format", format, "ape (default), wav or flac")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"ape", "wav", "flac"}));
  parser->add_flag("--htoa", hiddenTrack, "write the audio before the first track's INDEX 01 as track 00");
  bool gain = false;
  parser->add_flag("--gain", gain, "ReplayGain items in each track's tag (track and album gain and peak)");
  parser->add_option("--name", nameTemplate, "file names of the tracks (default \"%n - %t\")")->type_name("TEMPLATE");
  parser->add_option("-l,--level", level, "compression level of APE tracks (default: the source's)")
      ->type_name("N")
      ->check(CLI::IsMember({1000, 2000, 3000, 4000, 5000}));
  std::string folder;
  // Here -o names a folder, so it is bound separately and kOutput is left out of the mask below;
  // in the commands that pass kOutput, -o names an output file.
  parser->add_option("-o", folder, "the folder of the tracks, as --output-dir")->type_name("DIR");
  apetool::AddCommonOptions(*parser, options,
                            apetool::kOutputDir | apetool::kForce | apetool::kThreads | apetool::kQuietVerbose);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(sheets, "SHEET", kHelp); status >= 0) return status;
  if (sheets.size() > 1) return apetool::UsageError(kHelp, "one SHEET at a time");
  // Refused before any audio is read, since a WAV track would have nowhere to keep the measured
  // values.
  if (gain && format == "wav")
    return apetool::UsageError(kHelp, "WAV files hold no ReplayGain items: --gain takes --format ape or flac");
  // Giving both options is accepted when they agree. The comparison is of plain text, so
  // \"tracks\" and \"tracks/\" count as two folders.
  if (!folder.empty() && !options.outputDir.empty() && folder != options.outputDir)
    return apetool::UsageError(kHelp, "-o and --output-dir name two folders");
  apetool::FinishCommonOptions(options);

  ape::SplitOptions split;
  // Both may be empty, in which case outputDir is empty as well and no folder has been chosen by
  // the user.
  split.outputDir = !folder.empty() ? folder : options.outputDir;
  // The result is not looked at because the member check on --format has already limited the word;
  // a format added to that list must also be known to ParseTrackFormat.
  ape::ParseTrackFormat(format, &split.format);
  split.hiddenTrack = hiddenTrack;
  split.gain = gain;
  split.nameTemplate = nameTemplate;
  split.level = level;
  split.threads = options.threads;
  split.force = options.force;
  const std::string& sheet = sheets[0];
  // An empty string means the input is acceptable; otherwise it is the reason, printed as it is
  // before any splitting begins.
  if (const std::string wrong = ape::JudgeInput(sheet, ape::InputRole::CueSheet); !wrong.empty()) {
    std::fprintf(stderr, "apetool split: %s\n", wrong.c_str());
    return 1;
  }
  // The callback reads sheet and options by reference, and both live until SplitAlbum has
  // returned.
  const ape::JobResult result = ape::SplitAlbum(sheet, split, [&](const ape::SplitTrackReport& track) {
    // Labels the track in the form that the play command takes as an address, such as album.cue|3.
    const std::string what = sheet + "|" + std::to_string(track.position) + (track.hidden ? " (hidden track)" : "");
    // A failed track gets its one error line and no summary, because there is no finished output
    // to describe.
    if (track.result.status == ape::kJobError) {
      std::fprintf(stderr, "apetool split: %s: %s\n", what.c_str(), track.result.message.c_str());
      return;
    }
    apetool::PrintJobProblems("split", what, track.result);
    // Comes after the error and problem output, so -q drops only the summary line.
    if (options.quiet) return;
    // 441000 blocks at 44100 Hz give 10.00 s; a missing rate gives 0 rather than a division by
    // zero.
    const double seconds = track.result.sampleRate > 0 ? double(track.result.audioBlocks) / track.result.sampleRate : 0;
    std::fprintf(stderr, "apetool split: %s -> %s: %.2f s of audio\n", what.c_str(), track.output.c_str(), seconds);
  });
  for (const std::string& note : result.notes) std::fprintf(stderr, "apetool split: warning: %s\n", note.c_str());
  // An error status can come with an empty message; the test avoids a line with no reason in it,
  // and the status is still returned.
  if (result.status == ape::kJobError && !result.message.empty())
    std::fprintf(stderr, "apetool split: %s: %s\n", sheet.c_str(), result.message.c_str());
  return result.status;
}

apetool::CommandRegistrar reg("split", "split an album into tagged tracks by its CUE sheet", RunSplit);

}  // namespace
