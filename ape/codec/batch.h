#pragma once
// Batches of files: one output per input, named beside the input, in an
// output folder or by -o, and the jobs run over the files in parallel with
// their results handed back in input order.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ape/codec/job_result.h"

namespace ape {

// How the outputs of a batch are named.
struct OutputNaming {
  std::string output;     // the one output of a single input ("-": standard output)
  std::string outputDir;  // else: outputs go into this folder when set
  std::string extension;  // else: beside the input, its extension replaced by this (".ape")
};

struct BatchEntry {
  std::string input;
  std::string output;
  std::string error;  // set when the input cannot have an output (the batch goes on without it)
};

// One entry per input. A usage error (-o with several inputs) empties the
// plan and sets *usageError. Standard input has no default name; two inputs
// that would share an output make the later one an error. `subfolders`,
// when given, holds for each input the folder below the output folder its
// output goes into (a tree of inputs mirrored there).
std::vector<BatchEntry> PlanOutputs(const std::vector<std::string>& inputs, const OutputNaming& naming,
                                    std::string* usageError, const std::vector<std::string>* subfolders = nullptr);

// `path` with the extension of its last component replaced (or added).
std::string ReplaceExtension(const std::string& path, const std::string& extension);
// The last component of a path.
std::string BaseName(const std::string& path);
// Whether a path ends in `extension`, compared without regard to case.
bool HasExtension(const std::string& path, const std::string& extension);

// How many files run at once for `files` files and `threads` threads, and
// how many threads each file gets, so that both together use `threads`.
struct BatchThreads {
  int32_t files = 1;
  int32_t perFile = 1;
};
BatchThreads SplitThreads(size_t files, int32_t threads);

// Runs job(i) for i in 0..count-1, `parallel` at a time, and calls done(i,
// result) on the calling thread in input order.
void RunBatch(size_t count, int32_t parallel, const std::function<JobResult(size_t)>& job,
              const std::function<void(size_t, JobResult&)>& done);

// The exit status of several results: an error outranks failed frames,
// which outrank success.
int WorstStatus(int a, int b);

}  // namespace ape
