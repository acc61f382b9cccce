#pragma once
// The shared run of a command that turns input files into output files
// (encode, decode, mux): outputs named from the inputs, checked before
// anything is read, the files run in parallel, each file's report in input
// order, the input's time carried over, inputs deleted on request once
// their outputs are verified, and the worst status as the exit status.
#include <functional>
#include <string>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/codec/job_result.h"
#include "tools/cli_options.h"

namespace apetool {

struct FileBatch {
  const CommandHelp* help = nullptr;
  const CommonOptions* options = nullptr;
  std::string extension;    // of default outputs (".ape")
  const char* verb = "";    // for the progress bar ("encoding")
  const char* doneVerb = "written";  // for the summary of a collection ("encoded")
  // The extensions of the files -r takes from folder operands (".wav");
  // none: the command takes no folders.
  std::vector<std::string> extensions;
  bool needsSeek = false;   // outputs must be regular files (APE files)
  bool showRatio = false;   // the summary gives output size / input size
  // Writes entry.output from entry.input with `threads` frame threads.
  std::function<ape::JobResult(const ape::BatchEntry& entry, int32_t threads, const ape::ProgressFn& progress)> run;
  // Judges what an input is before its output is checked ("" or the
  // reason it is refused), so that the wrong kind of input is named as such.
  std::function<std::string(const std::string& input)> judgeInput;
  // Checks a written output against its input before --delete-input
  // removes the input; kJobOk when they agree.
  std::function<ape::JobResult(const ape::BatchEntry& entry, int32_t threads)> verify;
};

// Two operands where the second is "-" or has the output's extension are
// the INPUT OUTPUT form: the second becomes the
// -o output. Returns a usage error text, or "".
std::string TakeOutputOperand(std::vector<std::string>* inputs, CommonOptions* options,
                              const std::vector<std::string>& outputExtensions);

// The file an input address reads ("album.cue|2" reads album.cue).
std::string InputFileOf(const std::string& input);

// Runs the batch over the operands (folders walked with -r, their trees
// mirrored under --output-dir) and returns the exit status.
int RunFileBatch(const FileBatch& batch, const std::vector<std::string>& operands);

// Prints a failed job's message, or the frames that failed, on standard
// error as "apetool COMMAND: ...".
void PrintJobProblems(const char* command, const std::string& input, const ape::JobResult& result);

}  // namespace apetool
