/*
 * Takes a batch from operands to exit status: RunFileBatch plans the outputs, vets them, lets
 * ape::RunBatch work through the jobs, and reports each result through PrintJobProblems and
 * SummaryLine. The plan ties these stages together, since one index picks the same file in the
 * plan, the subfolders, the skip flags and the sizes. An entry whose error is set before the run
 * is reported but its job never starts. TakeOutputOperand edits the operands and options in place,
 * so it has an effect only when called before RunFileBatch.
 */
#include "tools/file_batch.h"

#include <chrono>
#include <cstdio>

#include "ape/codec/batch_progress.h"
#include "ape/codec/file_system.h"
#include "ape/convert/audio_length.h"
#include "ape/output/output_file.h"
#include "cue/track_address.h"
#include "tools/operand_files.h"

namespace apetool {
namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// "a.wav -> a.ape: 3.52 s of audio, 1970821 bytes (ratio 0.559), 41.3x real time"
std::string SummaryLine(const ape::BatchEntry& entry, const ape::JobResult& result, bool showRatio) {
  // Measured around batch.run alone, so the verification before a delete does not lower the speed
  // shown.
  const double seconds = result.seconds;
  std::string line = (entry.input == "-" ? std::string("standard input") : entry.input) + " -> " +
                     (entry.output == "-" ? std::string("standard output") : entry.output) + ":";
  char text[160];
  // Guards the division below: a negative block count means the length is unknown, and a sample
  // rate of 0 would divide by zero. With 441000 blocks at 44100 the line says 10.00 s.
  const bool timed = result.audioBlocks >= 0 && result.sampleRate > 0;
  const double audio = timed ? double(result.audioBlocks) / result.sampleRate : 0;
  if (timed) {
    std::snprintf(text, sizeof text, " %.2f s of audio,", audio);
    line += text;
  }
  // The job's own base for the ratio wins when it gives one, 0 included; otherwise the input's
  // size is used. Standard input has no size, and -1 drops the ratio.
  const int64_t in = result.ratioBaseBytes >= 0 ? result.ratioBaseBytes
                     : entry.input == "-"        ? -1
                                                 : ape::RegularFileSize(entry.input.c_str());
  const int64_t out = entry.output == "-" ? -1 : ape::RegularFileSize(entry.output.c_str());
  if (out >= 0) {
    std::snprintf(text, sizeof text, " %lld bytes", static_cast<long long>(out));
    line += text;
    // An empty input would divide by zero, so it gets no ratio; 500 bytes out of 1000 give 0.500.
    if (showRatio && in > 0) {
      std::snprintf(text, sizeof text, " (ratio %.3f)", double(out) / double(in));
      line += text;
    }
    line += ",";
  }
  // 60 s of audio done in 1.5 s gives 40.0x. Without a speed to follow, the comma left by the part
  // before is taken off again.
  if (timed && seconds > 0) {
    std::snprintf(text, sizeof text, " %.1fx real time", audio / seconds);
    line += text;
  } else if (line.back() == ',') {
    line.pop_back();
  }
  // The colon is still last only when neither length nor size was known, which gives "a -> b:
  // done".
  if (line.back() == ':') line += " done";
  return line;
}

}  // namespace

std::string InputFileOf(const std::string& input) { return cue::ParseTrackAddress(input).file; }

std::string TakeOutputOperand(std::vector<std::string>* inputs, CommonOptions* options,
                              const std::vector<std::string>& outputExtensions) {
  // An output already named by -o leaves both operands as inputs.
  if (inputs->size() != 2 || !options->output.empty()) return "";
  auto isOutputName = [&outputExtensions](const std::string& name) {
    for (const std::string& ext : outputExtensions) {
      if (ape::HasExtension(name, ext)) return true;
    }
    return false;
  };
  const std::string& second = (*inputs)[1];
  if (second != "-" && !isOutputName(second)) return "";
  if (!options->outputDir.empty()) return "an OUTPUT operand and --output-dir cannot go together";
  // The copy has to come before pop_back, because `second` refers to the element that pop_back
  // destroys.
  options->output = second;
  inputs->pop_back();
  return "";
}

// Notes are printed whatever the status. An error's message goes out without the input's name in
// front, so it has to name the file itself where that matters.
void PrintJobProblems(const char* command, const std::string& input, const ape::JobResult& result) {
  for (const std::string& note : result.notes) {
    std::fprintf(stderr, "apetool %s: %s: %s\n", command, input.c_str(), note.c_str());
  }
  if (result.status == ape::kJobError) {
    std::fprintf(stderr, "apetool %s: %s\n", command, result.message.c_str());
    return;
  }
  for (const std::string& problem : ape::DescribeProblems(result)) {
    std::fprintf(stderr, "apetool %s: %s: %s\n", command, input.c_str(), problem.c_str());
  }
}

int RunFileBatch(const FileBatch& batch, const std::vector<std::string>& operands) {
  const CommonOptions& options = *batch.options;
  const char* command = batch.help->name;
  if (options.force && options.skipExisting) return UsageError(*batch.help, "-f and --skip-existing cannot go together");
  int status = 0;
  // May already set status to an error for a folder that could not be read; the files found still
  // run, and WorstStatus merges their results into it.
  const ape::FileTree tree = CollectOperandFiles(command, operands, options, batch.extensions, &status);
  std::vector<std::string> inputs, subfolders;
  for (const ape::TreeFile& file : tree.files) {
    inputs.push_back(file.path);
    subfolders.push_back(file.folder);
  }
  ape::OutputNaming naming{options.output, options.outputDir, batch.extension};
  std::string usage;
  std::vector<ape::BatchEntry> plan = ape::PlanOutputs(inputs, naming, &usage, &subfolders);
  if (!usage.empty()) return UsageError(*batch.help, usage);
  // Refused for the whole batch before any job starts: there is no file to remove behind standard
  // input, and nothing to read back from standard output.
  if (options.deleteInput) {
    for (const ape::BatchEntry& entry : plan) {
      if (entry.input == "-") return UsageError(*batch.help, "--delete-input cannot delete standard input");
      if (entry.output == "-") return UsageError(*batch.help, "--delete-input needs an output file to verify");
    }
  }
  if (!options.outputDir.empty()) {
    const std::string error = ape::MakeFolders(options.outputDir);
    if (!error.empty()) {
      std::fprintf(stderr, "apetool %s: cannot make the output folder %s\n", command, error.c_str());
      return 1;
    }
  }
  // Outputs that exist are left as they are with --skip-existing: a
  // collection run again does only what is missing. Every other input is
  // judged by its first bytes and every output checked before any input is
  // read, so that a refused file costs nothing and the others go on.
  std::vector<bool> skipped(plan.size(), false);
  for (size_t i = 0; i < plan.size(); ++i) {
    ape::BatchEntry& entry = plan[i];
    if (!entry.error.empty()) continue;
    // Tested before the input is judged, so a file already done is not opened again. "-" is left
    // out because it stands for standard output, not for a file of that name.
    if (options.skipExisting && entry.output != "-" && ape::RegularFileSize(entry.output.c_str()) >= 0) {
      skipped[i] = true;
      continue;
    }
    if (!batch.extensions.empty() && !options.recursive && ape::IsFolder(entry.input.c_str())) {
      entry.error = entry.input + ": cannot open: it is a folder (-r takes the files in it)";
      continue;
    }
    // judgeInput is optional, and calling an empty std::function would throw.
    if (batch.judgeInput) entry.error = batch.judgeInput(entry.input);
    // A tree mirrored under the output folder gets the folders of the
    // files it holds.
    if (entry.error.empty() && !options.outputDir.empty() && !subfolders[i].empty()) {
      const std::string made = ape::MakeFolders(options.outputDir + "/" + subfolders[i]);
      if (!made.empty()) entry.error = "cannot make the output folder " + made;
    }
    if (entry.error.empty()) {
      ape::OutputPolicy policy;
      policy.replaceExisting = options.force;
      policy.needsSeek = batch.needsSeek;
      entry.error = ape::CheckOutputTarget(entry.output, policy, {InputFileOf(entry.input)});
    }
  }

  const ape::BatchThreads threads = ape::SplitThreads(plan.size(), options.threads);
  // The files that run weigh by their size in the time left.
  std::vector<int64_t> sizes(plan.size(), 0);
  for (size_t i = 0; i < plan.size(); ++i) {
    // Skipped and refused entries keep the size 0 and so add no weight.
    if (!skipped[i] && plan[i].error.empty()) sizes[i] = ape::RegularFileSize(InputFileOf(plan[i].input).c_str());
  }
  ape::BatchProgress progress(batch.verb, sizes, !options.quiet);
  // These counters and status are changed in the report callback, not in the job callback, which
  // can run for several files at once.
  size_t written = 0, skippedCount = 0, failed = 0, damaged = 0;
  ape::RunBatch(
      plan.size(), threads.files,
      [&](size_t i) {
        const ape::BatchEntry& entry = plan[i];
        ape::JobResult result;
        // A file that does not run is still marked finished, with -1 for no known length. The
        // default result of a skipped file is not looked at, as the report returns before using
        // it.
        if (skipped[i] || !entry.error.empty()) {
          progress.Finished(i, -1);
          return skipped[i] ? result : ape::JobError(entry.error);
        }
        const auto start = std::chrono::steady_clock::now();
        // Stays default-constructed when the progress display is off, so batch.run has to accept
        // that value.
        ape::ProgressFn advanced;
        if (progress.Enabled()) {
          progress.Started(i, ape::AudioSecondsOf(InputFileOf(entry.input)));
          advanced = [&progress, i](int64_t done, int64_t total) { progress.Advanced(i, done, total); };
        }
        // Called without a test, so each batch must set run.
        result = batch.run(entry, threads.perFile, advanced);
        result.seconds = Seconds(std::chrono::steady_clock::now() - start);
        progress.Finished(i, result.audioBlocks >= 0 && result.sampleRate > 0
                                 ? double(result.audioBlocks) / result.sampleRate
                                 : -1);
        // The times are copied while the input surely still exists; the report callback may delete
        // it afterwards.
        if (result.status == ape::kJobOk && options.keepTime && entry.input != "-" && entry.output != "-")
          ape::CopyFileTimes(entry.input.c_str(), entry.output.c_str());
        if (result.status == ape::kJobOk && options.deleteInput) {
          // Only a file that stays can stand for the input: not a device or
          // a pipe the output went into.
          if (ape::RegularFileSize(entry.output.c_str()) < 0)
            return ape::JobError(entry.output + " is not a regular file, so " + entry.input + " is kept");
          // Also called without a test: a batch that allows --delete-input must set verify.
          ape::JobResult check = batch.verify(entry, threads.perFile);
          if (check.status != ape::kJobOk) {
            // Any disagreement becomes an error, even when verify only reported failed frames. The
            // report deletes on kJobOk alone, so this status is what keeps the input.
            check.status = ape::kJobError;
            check.message = entry.output + ": not verified, so " + entry.input + " is kept: " +
                            (check.message.empty() ? "its frames failed their check" : check.message);
            return check;
          }
        }
        return result;
      },
      [&](size_t i, ape::JobResult& result) {
        const ape::BatchEntry& entry = plan[i];
        // Held until the callback returns, over all its printing and counting.
        const std::unique_lock<std::mutex> held = progress.Hold();
        // Returns before status is touched, so a skipped file does not change the exit status.
        if (skipped[i]) {
          ++skippedCount;
          if (options.verbose > 0)
            std::fprintf(stderr, "apetool %s: %s -> %s: skipped, the output exists\n", command, entry.input.c_str(),
                         entry.output.c_str());
          return;
        }
        PrintJobProblems(command, entry.input, result);
        if (result.status == ape::kJobFramesFailed && options.deleteInput) {
          std::fprintf(stderr, "apetool %s: %s is kept: it is damaged\n", command, entry.input.c_str());
        }
        // With deleteInput set, kJobOk arrives here only after verify agreed, since the job
        // callback returns an error otherwise.
        if (result.status == ape::kJobOk && options.deleteInput) {
          const std::string error = ape::RemoveFile(entry.input.c_str());
          if (!error.empty()) {
            std::fprintf(stderr, "apetool %s: %s: cannot delete: %s\n", command, entry.input.c_str(), error.c_str());
            // Set before the summary and the counters below, so a file whose input could not be
            // deleted gets no summary line and counts as failed, although its output was written.
            result.status = ape::kJobError;
          } else if (options.verbose > 0) {
            std::fprintf(stderr, "apetool %s: deleted %s\n", command, entry.input.c_str());
          }
        }
        // A result with failed frames still gets its summary line, after the problems printed
        // above.
        if (result.status != ape::kJobError && !options.quiet) {
          std::string line = SummaryLine(entry, result, batch.showRatio);
          if (options.verbose > 0) {
            char detail[96];
            std::snprintf(detail, sizeof detail, " (%.3f s, %d thread%s, %d file%s at once)", result.seconds,
                          threads.perFile, threads.perFile == 1 ? "" : "s", threads.files,
                          threads.files == 1 ? "" : "s");
            line += detail;
          }
          std::fprintf(stderr, "apetool %s: %s\n", command, line.c_str());
        }
        status = ape::WorstStatus(status, result.status);
        if (result.status == ape::kJobOk) ++written;
        if (result.status == ape::kJobFramesFailed) ++damaged;
        if (result.status == ape::kJobError) ++failed;
      });
  progress.Clear();
  // A collection's count, skipped files included.
  if ((options.recursive || options.skipExisting) && !options.quiet) {
    // With three files, one of them skipped, and "encoded" as doneVerb: "3 files: 2 encoded, 1
    // skipped (the output exists)".
    std::string line = std::to_string(plan.size()) + (plan.size() == 1 ? " file: " : " files: ") +
                       std::to_string(written) + " " + batch.doneVerb;
    if (skippedCount > 0) line += ", " + std::to_string(skippedCount) + " skipped (the output exists)";
    if (damaged > 0) line += ", " + std::to_string(damaged) + " damaged";
    if (failed > 0) line += ", " + std::to_string(failed) + " failed";
    std::fprintf(stderr, "apetool %s: %s\n", command, line.c_str());
  }
  return status;
}

}  // namespace apetool
