// apetool verify: checks every frame of APE files.
#include <cstdio>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ape/codec/ape_decode.h"
#include "ape/codec/batch.h"
#include "ape/codec/progress_bar.h"
#include "tools/cli_options.h"
#include "tools/command.h"
#include "tools/file_batch.h"
#include "tools/json_output.h"

namespace {

const apetool::CommandHelp kHelp = {
    "verify",
    "apetool verify [OPTIONS] FILE...\n",
    "Decodes every frame of each APE file and checks it against its stored\n"
    "CRC. Prints one line per file on standard output: the frames checked and\n"
    "the frames failed (with --json, one JSON array with an object per file).\n"
    "FILE may be - for standard input. Several files are checked in parallel.\n"
    "Exit status 0 only when every frame of every file passes; 2 when frames\n"
    "failed; 1 when a file cannot be read as an APE file.\n",
    "apetool verify *.ape\n"};

nlohmann::json FileJson(const std::string& file, const ape::JobResult& result) {
  nlohmann::json out = {{"file", file}};
  if (result.status == ape::kJobError) {
    out["status"] = "error";
    out["error"] = result.message;
    return out;
  }
  out["status"] = result.status == ape::kJobOk ? "ok" : "failed";
  out["framesChecked"] = result.framesChecked;
  out["framesFailed"] = result.framesFailed;
  out["failedFrames"] = result.failedFrames;
  return out;
}

int RunVerify(int argc, char** argv) {
  auto parser = apetool::MakeCommandParser(kHelp);
  apetool::CommonOptions options;
  std::vector<std::string> files;
  bool json = false;
  parser->add_option("FILE", files);
  parser->add_flag("--json", json, "print the results as JSON");
  apetool::AddCommonOptions(*parser, options, apetool::kThreads | apetool::kQuietVerbose);
  if (const int status = apetool::ParseCommandLine(*parser, kHelp, argc, argv); status >= 0) return status;
  if (const int status = apetool::RequireOperands(files, "FILE", kHelp); status >= 0) return status;
  apetool::FinishCommonOptions(options);

  const ape::BatchThreads threads = ape::SplitThreads(files.size(), options.threads);
  const bool oneAtATime = threads.files <= 1;
  ape::ProgressBar bar(oneAtATime ? "verifying" : "verifying " + std::to_string(files.size()) + " files");
  nlohmann::json report = nlohmann::json::array();
  int status = 0;
  size_t finished = 0;
  ape::RunBatch(
      files.size(), threads.files,
      [&](size_t i) {
        ape::ProgressFn progress;
        if (oneAtATime && !options.quiet) progress = [&bar](int64_t done, int64_t total) { bar.Update(done, total); };
        return ape::VerifyApeFile(files[i].c_str(), progress, threads.perFile);
      },
      [&](size_t i, ape::JobResult& result) {
        ++finished;
        if (!oneAtATime && !options.quiet) bar.Update(static_cast<int64_t>(finished), static_cast<int64_t>(files.size()));
        bar.Finish();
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
          std::fflush(stdout);
        }
        for (int32_t frame : result.failedFrames)
          std::fprintf(stderr, "apetool verify: %s: frame %d failed its check\n", file.c_str(), frame);
      });
  if (json && !apetool::PrintJson(report)) return 1;
  if (std::fflush(stdout) != 0) return 1;
  return status;
}

apetool::CommandRegistrar reg("verify", "check every frame of APE files against their CRCs", RunVerify);

}  // namespace
