// apetool verify: checks every frame of APE files.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/codec/ape_decode.h"
#include "ape/codec/batch.h"
#include "ape/codec/file_system.h"
#include "ape/codec/batch_progress.h"
#include "ape/container/block_time.h"
#include "ape/convert/audio_length.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"
#include "tools/json_output.h"
#include "tools/operand_files.h"

namespace {

// Expands the operands into a flat list of files and checks them in parallel with RunBatch. The
// first callback verifies one file and yields a JobResult; the second takes that result, merges
// its status and prints it or adds it to the JSON report through FileJson. The files and sizes
// vectors share one index, which is also what the callbacks and the progress display use to name a
// file. Progress and results share the terminal, so reporting is done while holding the progress
// display's lock.
const apetool::CommandHelp kHelp = {
    "verify",
    "apetool verify [OPTIONS] FILE...\n",
    "Decodes every frame of each APE file and checks it against its stored\n"
    "CRC. Prints one line per file on standard output: the frames checked and\n"
    "the frames failed (with --json, one JSON array with an object per file).\n"
    "FILE may be - for standard input; with -r, a folder stands for the APE\n"
    "files in it and its sub-folders. Several files are checked in parallel.\n"
    "Problems are listed on standard error: each failed frame with its time, a\n"
    "file cut short with what is lost, a stored WAV header that disagrees with\n"
    "the APE header (with --json also in each file's object).\n"
    "Exit status 0 only when every file is whole; 2 when a file is damaged\n"
    "(frames failed, cut short, stored header disagrees): it was read to its\n"
    "end and found wanting; 1 when a file cannot be read as an APE file, or\n"
    "its decoder refuses it (the reason is given once).\n",
    "apetool verify *.ape\n"};

// One file's result: the frames checked and failed, each failed frame with
// its blocks and times, a cut end with what is lost, the stored WAV
// header's disagreements, and the same as lines of text.
nlohmann::json FileJson(const std::string& file, const ape::JobResult& result) {
  nlohmann::json out = {{"file", file}};
  // An unreadable file has no counts worth giving, so its object ends after status and error;
  // readers must check status before using the other keys.
  if (result.status == ape::kJobError) {
    out["status"] = "error";
    out["error"] = result.message;
    return out;
  }
  out["status"] = result.status == ape::kJobOk ? "ok" : "failed";
  out["framesChecked"] = result.framesChecked;
  out["framesFailed"] = result.framesFailed;
  // The bare frame numbers are given here, and the same frames again with their blocks and times
  // under \"failures\".
  out["failedFrames"] = result.failedFrames;
  nlohmann::json failures = nlohmann::json::array();
  for (int32_t frame : result.failedFrames) {
    const auto [first, end] = result.FrameSpan(frame);
    failures.push_back({{"frame", frame},
                        {"firstBlock", first},
                        {"endBlock", end},
                        {"start", ape::FormatBlockTime(first, result.sampleRate)},
                        {"end", ape::FormatBlockTime(end, result.sampleRate)}});
  }
  out["failures"] = failures;
  // The key \"truncated\" is present either way: an object when bytes are missing, null otherwise.
  if (result.missingBytes > 0) {
    nlohmann::json cut = {{"missingBytes", result.missingBytes}};
    // A negative firstLostFrame means no lost frame is known, and then only the missing bytes are
    // reported.
    if (result.firstLostFrame >= 0) {
      const int64_t first = result.FrameSpan(result.firstLostFrame).first;
      cut["firstLostFrame"] = result.firstLostFrame;
      cut["lostFrom"] = ape::FormatBlockTime(first, result.sampleRate);
      // Counts from the start of the first lost frame to the end of the audio: with 1000000 blocks
      // in total and that frame starting at block 600000, 400000 are lost.
      cut["lostBlocks"] = result.totalBlocks - first;
    }
    out["truncated"] = cut;
  } else {
    out["truncated"] = nullptr;
  }
  nlohmann::json mismatches = nlohmann::json::array();
  for (const ape::WavHeaderMismatch& m : result.headerMismatches) {
    mismatches.push_back({{"field", m.field}, {"stored", m.stored}, {"expected", m.expected}, {"text", m.text}});
  }
  out["headerMismatches"] = mismatches;
  out["problems"] = ape::DescribeProblems(result);
  return out;
}

int RunVerify(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> operands;
  bool json = false;
  parser->add_option("FILE", operands);
  parser->add_flag("--json", json, "print the results as JSON");
  apetool::AddCommonOptions(*parser, options, apetool::kThreads | apetool::kQuietVerbose | apetool::kRecursive);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(operands, "FILE", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);

  int status = 0;
  // Takes the address of status and may already record a problem there, so the results below are
  // merged into that value and it must not be reset in between.
  const ape::FileTree tree = apetool::CollectOperandFiles("verify", operands, options, {".ape"}, &status);
  std::vector<std::string> files;
  for (const ape::TreeFile& file : tree.files) files.push_back(file.path);

  // Divides the thread budget in two: threads.files is how many files run at once, threads.perFile
  // is what each verification may use itself.
  const ape::BatchThreads threads = ape::SplitThreads(files.size(), options.threads);
  std::vector<int64_t> sizes;
  for (const std::string& file : files) sizes.push_back(ape::RegularFileSize(file.c_str()));
  ape::BatchProgress progress("verifying", sizes, !options.quiet);
  nlohmann::json report = nlohmann::json::array();
  ape::RunBatch(
      files.size(), threads.files,
      [&](size_t i) {
        // Without -r a folder can still be in the list as an operand; it gets its own message here
        // instead of being opened as an APE file. Progress is told it is finished too, with -1 for
        // a length that is not known.
        if (!options.recursive && ape::IsFolder(files[i].c_str())) {
          progress.Finished(i, -1);
          return ape::JobError(files[i] + ": cannot open: it is a folder (-r takes the files in it)");
        }
        // Stays empty when progress is off, and the length lookup for the display is skipped as
        // well.
        ape::ProgressFn advanced;
        if (progress.Enabled()) {
          progress.Started(i, ape::AudioSecondsOf(files[i]));
          // The index is captured by value, since the function is kept and called later, from
          // inside the verification.
          advanced = [&progress, i](int64_t done, int64_t total) { progress.Advanced(i, done, total); };
        }
        ape::JobResult result = ape::VerifyApeFile(files[i].c_str(), advanced, threads.perFile);
        // Reports the audio length in seconds: 26460000 blocks at 44100 Hz are 600. Without a
        // sample rate it passes -1, as for a folder.
        progress.Finished(i, result.sampleRate > 0 ? double(result.totalBlocks) / result.sampleRate : -1);
        return result;
      },
      [&](size_t i, ape::JobResult& result) {
        // The lock must have a name: an unnamed one would be released at the end of this
        // statement, while this one is held until the callback returns.
        const std::unique_lock<std::mutex> held = progress.Hold();
        const std::string& file = files[i];
        status = ape::WorstStatus(status, result.status);
        if (json) {
          report.push_back(FileJson(file, result));
          if (result.status == ape::kJobError) std::fprintf(stderr, "apetool verify: %s\n", result.message.c_str());
          return;
        }
        if (result.status == ape::kJobError) {
          std::fprintf(stderr, "apetool verify: %s\n", result.message.c_str());
          return;
        }
        if (!options.quiet) {
          std::printf("%s: %d %s checked, %d failed\n", file.c_str(), result.framesChecked,
                      result.framesChecked == 1 ? "frame" : "frames", result.framesFailed);
          // Flushed line by line so that a file's result comes out before its problems on standard
          // error, even when standard output is a pipe and fully buffered.
          std::fflush(stdout);
        }
        // Outside the quiet test, so -q hides the count line but not the damage.
        for (const std::string& problem : ape::DescribeProblems(result))
          std::fprintf(stderr, "apetool verify: %s: %s\n", file.c_str(), problem.c_str());
      });
  // Removes the progress display before the JSON or the shell prompt follows it.
  progress.Clear();
  // The report is an array even for one file or none; failing to print it gives 1 whatever the
  // files returned.
  if (json && !apetool::PrintJson(report)) return 1;
  if (std::fflush(stdout) != 0) return 1;
  return status;
}

apetool::CommandRegistrar reg("verify", "check every frame of APE files against their CRCs", RunVerify);

}  // namespace
