// apetool gain: ReplayGain items from the loudness of APE files and albums.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/codec/batch.h"
#include "ape/codec/file_system.h"
#include "ape/codec/progress_bar.h"
#include "ape/gain/gain_job.h"
#include "ape/gain/replaygain_items.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/json_output.h"
#include "tools/operand_files.h"

namespace {

// Measures files and albums, or clears their ReplayGain items, through a single call to
// ape::RunGain, and presents the report that comes back. RunGain checks the options, expands the
// operands into a file list and shows progress while the library works. Problems then go to
// standard error, and the results go to standard output as a table, a list of cleared items or
// JSON. The print functions only read the report. The exit status joins three sources: the
// operands, the report's own status and the albums that have a problem.
const apetool::CommandHelp kHelp = {
    "gain",
    "apetool gain [OPTIONS] FILE...\n"
    "apetool gain --clear [OPTIONS] FILE...\n"
    "apetool gain -r [OPTIONS] DIR...\n",
    "Measures the loudness of each APE file (EBU R128 integrated loudness,\n"
    "through libebur128) and of all the files together as one album, and writes\n"
    "ReplayGain 2.0 items into each file's APE tag: the gain that brings it to\n"
    "-18 LUFS, and its peak as a fraction of full scale: REPLAYGAIN_TRACK_GAIN\n"
    "(\"-6.54 dB\"), REPLAYGAIN_TRACK_PEAK (\"0.987654\"), REPLAYGAIN_ALBUM_GAIN\n"
    "and REPLAYGAIN_ALBUM_PEAK. Items of those names in any case are replaced\n"
    "and keep their spelling. With --album-per-folder each folder's files are\n"
    "an album; --track-only writes no album items (album items already there\n"
    "stay). The tags are edited in place, locked against other editors and\n"
    "written so that a crash leaves the old tag or the new one; the audio is\n"
    "never touched; --keep-time keeps each file's modification time. Prints a\n"
    "table (file, integrated loudness in LUFS, gain, peak; then each album) on\n"
    "standard output, or with --json one JSON object. --dry-run measures and\n"
    "prints without writing anything. --clear removes the four items instead.\n"
    "With -r a folder stands for the APE files in it and its sub-folders (with\n"
    "--album-per-folder each folder an album). Files are measured -j at a time.\n"
    "A frame that fails its check is measured as the silence it decodes to and\n"
    "listed on standard error (exit status 2). A file shorter than 0.4 s, or\n"
    "silent, has no loudness to level: it gets no track items (exit status 1),\n"
    "but album items when its album has them. An album with a file that cannot\n"
    "be read gets no album items. Exit status 0, 1 on errors, 2 when frames\n"
    "failed.\n",
    "apetool gain album/*.ape\n"
    "apetool gain --album-per-folder --dry-run music/*/*.ape\n"
    "apetool gain -r --album-per-folder music\n"
    "apetool gain --clear song.ape\n"};

// Formats one double, so format must hold exactly one floating-point conversion: -14.3 with "%.2f"
// gives "-14.30". snprintf cuts text that does not fit the 32 bytes instead of running past them.
std::string Number(double value, const char* format) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Cells are kept as finished text, so a missing figure can be a plain "-" and the table code needs
// no special case for it.
struct Row {
  std::string name, lufs, gain, peak;
};

// Works in two passes: all rows are collected first, because the width of the name column depends
// on the longest name, and only then is anything printed.
void PrintTable(const ape::GainReport& report) {
  std::vector<Row> rows;
  auto figures = [](const std::string& name, const ape::Loudness& loudness) {
    // Without a measured loudness there is no gain to derive, but the peak is still known and
    // shown. A silent file thus has dashes in two columns and a figure in the third.
    if (loudness.state != ape::Loudness::State::Measured) return Row{name, "-", "-", ape::FormatPeak(loudness.peak)};
    return Row{name, Number(loudness.lufs, "%.2f"), ape::FormatGain(ape::ReplayGainOf(loudness.lufs)),
               ape::FormatPeak(loudness.peak)};
  };
  for (const ape::GainFileReport& file : report.files) {
    // An error alone does not blank the row. A file too short to level has an error status too,
    // but its blocks were read, so its peak is valid; only an error with no blocks at all means
    // there is nothing to show.
    if (file.result.status == ape::kJobError && file.track.blocks == 0) {
      rows.push_back({file.file, "-", "-", "-"});
    } else {
      rows.push_back(figures(file.file, file.track));
    }
  }
  for (const ape::GainAlbumReport& album : report.albums) {
    const std::string name = album.folder.empty() ? "album" : "album " + album.folder;
    // An album with a problem gets dashes in all columns, its peak included, since its figures may
    // not cover all of its files.
    rows.push_back(album.problem.empty() ? figures(name, album.loudness) : Row{name, "-", "-", "-"});
  }
  // Starts at 4, the length of the heading "file", so short names do not push the heading out of
  // line. If the longest name is "album/01.ape", the column becomes 12 wide.
  size_t width = 4;
  for (const Row& row : rows) width = std::max(width, row.name.size());
  // The * in the printf format takes an int; passing the size_t itself would be undefined
  // behaviour.
  const int w = static_cast<int>(width);
  std::printf("%-*s  %8s  %10s  %9s\n", w, "file", "LUFS", "gain", "peak");
  for (const Row& row : rows) {
    std::printf("%-*s  %8s  %10s  %9s\n", w, row.name.c_str(), row.lufs.c_str(), row.gain.c_str(), row.peak.c_str());
  }
}

// Gives the same four keys in each case, with null for loudness and gain when nothing was
// measured, so a reader of the JSON need not test whether a key exists.
nlohmann::json Figures(const ape::Loudness& loudness) {
  // The cast comes before the division and keeps the fraction: 66150 blocks at 44100 Hz are 1.5
  // seconds, not 1. A sample rate of 0, as in a report never filled in, gives 0.0 instead of a
  // division by zero.
  nlohmann::json out = {{"seconds", loudness.sampleRate > 0 ? double(loudness.blocks) / loudness.sampleRate : 0.0},
                        {"peak", loudness.peak}};
  if (loudness.state == ape::Loudness::State::Measured) {
    out["loudness"] = loudness.lufs;
    out["gain"] = ape::ReplayGainOf(loudness.lufs);
  } else {
    out["loudness"] = nullptr;
    out["gain"] = nullptr;
  }
  return out;
}

// Builds the --json object from the same report the table uses. With clear set, a file entry has
// only "removed"; otherwise it has "track", "album" and "items". Albums are added in both cases.
nlohmann::json Json(const ape::GainReport& report, bool clear) {
  nlohmann::json files = nlohmann::json::array();
  for (const ape::GainFileReport& file : report.files) {
    nlohmann::json entry = {{"file", file.file}};
    // Any status that is neither ok nor error is shown as "damaged", so a new status code would
    // also end up under that word.
    entry["status"] = file.result.status == ape::kJobOk ? "ok" : file.result.status == ape::kJobError ? "error" : "damaged";
    entry["error"] = file.result.message.empty() ? nlohmann::json() : nlohmann::json(file.result.message);
    entry["problems"] = file.result.notes;
    if (clear) {
      entry["removed"] = file.removed;
    } else {
      // The same rule as in PrintTable, turned round: null only for an error with no blocks read.
      // The two conditions should be changed together, or table and JSON will disagree about a
      // file.
      entry["track"] = file.track.blocks > 0 || file.result.status != ape::kJobError ? Figures(file.track)
                                                                                   : nlohmann::json();
      // A negative index means the file belongs to no album and becomes null; 0 is a valid album.
      entry["album"] = file.album >= 0 ? nlohmann::json(file.album) : nlohmann::json();
      nlohmann::json items = nlohmann::json::object();
      for (const auto& [name, value] : file.items) items[name] = value;
      entry["items"] = items;
    }
    files.push_back(std::move(entry));
  }
  nlohmann::json albums = nlohmann::json::array();
  for (const ape::GainAlbumReport& album : report.albums) {
    nlohmann::json entry = Figures(album.loudness);
    entry["folder"] = album.folder.empty() ? nlohmann::json() : nlohmann::json(album.folder);
    nlohmann::json names = nlohmann::json::array();
    // album.files holds positions in report.files, so that list must keep its order for the names
    // to be right.
    for (size_t i : album.files) names.push_back(report.files[i].file);
    entry["files"] = names;
    entry["problem"] = album.problem.empty() ? nlohmann::json() : nlohmann::json(album.problem);
    // Figures has already filled both values in, so they are set back to null here. Seconds and
    // peak stay in the entry next to the problem.
    if (!album.problem.empty()) entry["loudness"] = entry["gain"] = nullptr;
    albums.push_back(std::move(entry));
  }
  return {{"files", files}, {"albums", albums}};
}

// Failed files are passed over here because RunGain has already written their messages to standard
// error.
void PrintCleared(const ape::GainReport& report, bool dryRun) {
  for (const ape::GainFileReport& file : report.files) {
    if (file.result.status == ape::kJobError) continue;
    std::string names;
    for (const std::string& name : file.removed) names += (names.empty() ? "" : ", ") + name;
    if (names.empty()) {
      std::printf("%s: no ReplayGain items\n", file.file.c_str());
    } else {
      // In a dry run the list of names is the same, and only the verb tells that nothing was
      // written.
      std::printf("%s: %s %s\n", file.file.c_str(), dryRun ? "would remove" : "removed", names.c_str());
    }
  }
}

// Checks run from cheap to costly: first the options, then the presence of a loudness meter, then
// the search through folders, and last the measuring itself.
int RunGain(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> operands;
  ape::GainOptions gain;
  bool json = false, truePeak = false;
  parser->add_option("FILE", operands);
  parser->add_flag("--album-per-folder", gain.albumPerFolder, "each folder's files are an album");
  parser->add_flag("--track-only", gain.trackOnly, "write the track items only");
  parser->add_flag("-n,--dry-run", gain.dryRun, "measure and print, write nothing");
  parser->add_flag("--clear", gain.clear, "remove the four ReplayGain items");
  parser->add_flag("--true-peak", truePeak, "peaks between samples too (4x oversampled), not only sample peaks");
  parser->add_flag("--json", json, "print the results as JSON");
  apetool::AddCommonOptions(*parser, options,
                            apetool::kThreads | apetool::kQuietVerbose | apetool::kKeepEditedTime |
                                apetool::kRecursive);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(operands, "FILE", kHelp); status >= 0) return status;
  if (gain.clear && (gain.albumPerFolder || gain.trackOnly || truePeak))
    return apetool::UsageError(kHelp, "--clear measures nothing: it takes no --album-per-folder, --track-only or --true-peak");
  // Looked for in the whole list, since "-" in any place asks for a stream that has no tag to edit
  // in place.
  if (std::find(operands.begin(), operands.end(), "-") != operands.end())
    return apetool::UsageError(kHelp, "the items go into the files' tags: FILE cannot be standard input");
  apetool::FinishCommonOptions(options);
  // Copied after FinishCommonOptions, so gain gets the settled values and not the raw ones from
  // the parser.
  gain.threads = options.threads;
  gain.keepTime = options.keepTime;
  gain.peak = truePeak ? ape::PeakKind::True : ape::PeakKind::Sample;
  // Clearing needs no measuring, so a build without the meter refuses only the other mode.
  if (!gain.clear && !ape::LoudnessMeter::Available()) {
    std::fprintf(stderr, "apetool gain: %s; --clear still works\n", ape::kNoLoudnessMeterText);
    return 1;
  }

  // Folders stand for the APE files in their trees with -r; without it a
  // folder is no file of the album.
  int treeStatus = ape::kJobOk;
  // treeStatus receives errors met while collecting. It is kept apart from the report's status and
  // joined with it at the end, so a bad operand does not keep the good files from being measured.
  const ape::FileTree tree = apetool::CollectOperandFiles("gain", operands, options, {".ape"}, &treeStatus);
  std::vector<std::string> files;
  for (const ape::TreeFile& file : tree.files) {
    if (!options.recursive && ape::IsFolder(file.path)) {
      std::fprintf(stderr, "apetool gain: %s: cannot open: it is a folder (-r takes the files in it)\n",
                   file.path.c_str());
      treeStatus = ape::kJobError;
      continue;
    }
    files.push_back(file.path);
  }
  if (files.empty()) {
    // The message is for the case where nothing went wrong but nothing was found, such as a tree
    // without APE files. The exit status is an error either way.
    if (treeStatus == ape::kJobOk) std::fprintf(stderr, "apetool gain: no APE files to measure\n");
    return ape::kJobError;
  }

  // The conditional covers the whole joined text, so the label is either "clearing" or, for
  // example, "measuring 1 file" or "measuring 12 files".
  ape::ProgressBar bar(gain.clear ? "clearing" : "measuring " + std::to_string(files.size()) +
                                                     (files.size() == 1 ? " file" : " files"));
  // The ape:: prefix is needed to reach the library's function, as this one has the same name.
  // With --quiet the bar is never updated, though the callback is still passed.
  const ape::GainReport report = ape::RunGain(files, gain, [&](int64_t done, int64_t total) {
    if (!options.quiet) bar.Update(done, total);
  });
  bar.Finish();

  // Not subject to --quiet or --json: problems are always written, and to standard error, so the
  // JSON on standard output stays parseable. Notes get the file's name in front; the message is
  // printed without one.
  for (const ape::GainFileReport& file : report.files) {
    for (const std::string& note : file.result.notes)
      std::fprintf(stderr, "apetool gain: %s: %s\n", file.file.c_str(), note.c_str());
    if (!file.result.message.empty()) std::fprintf(stderr, "apetool gain: %s\n", file.result.message.c_str());
  }
  for (const ape::GainAlbumReport& album : report.albums) {
    if (album.problem.empty()) continue;
    const std::string name = album.folder.empty() ? "album" : "album " + album.folder;
    std::fprintf(stderr, "apetool gain: %s: %s\n", name.c_str(), album.problem.c_str());
  }
  // Tested before quiet, so --json prints its object even together with --quiet, which only drops
  // the table and the list of cleared items.
  if (json) {
    if (!apetool::PrintJson(Json(report, gain.clear))) return 1;
  } else if (!options.quiet) {
    if (gain.clear) {
      PrintCleared(report, gain.dryRun);
    } else {
      PrintTable(report);
    }
  }
  // Output is buffered, so a full disk or a closed pipe may show only on the flush. That failure
  // returns 1, whatever the measuring gave.
  if (std::fflush(stdout) != 0) return 1;
  int status = ape::WorstStatus(report.status, treeStatus);
  for (const ape::GainAlbumReport& album : report.albums) {
    // An album can have a problem that the status of the files does not express, so each one is
    // counted as an error here.
    if (!album.problem.empty()) status = ape::WorstStatus(status, ape::kJobError);
  }
  return status;
}

// The static object that makes RunGain known under "gain" before main begins.
apetool::CommandRegistrar reg("gain", "write ReplayGain items from the loudness of APE files and albums", RunGain);

}  // namespace
