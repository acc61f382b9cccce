/*
 * Plans where a batch writes its results and runs its jobs. PlanOutputs takes an output from -o or
 * builds one through DefaultName, and records a clash or a missing name as an error in that
 * input's entry, so the others can go on. SplitThreads divides the thread budget, RunBatch calls
 * the jobs and WorstStatus folds two statuses into one.
 */
#include "ape/codec/batch.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "ape/codec/ordered_work.h"
#include "cue/track_address.h"

namespace ape {
namespace {

bool IsSeparator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// Index just past the last separator: 0 for a bare name, the full length when the path ends in a
// separator, which makes its base name empty.
size_t BaseStart(const std::string& path) {
  size_t i = path.size();
  while (i > 0 && !IsSeparator(path[i - 1])) --i;
  return i;
}

// "album.cue|2" -> "album-02" + extension: a track's default name does not
// take the name of the whole album's file.
std::string DefaultName(const std::string& input, const std::string& extension) {
  const cue::TrackAddress address = cue::ParseTrackAddress(input);
  std::string track;
  if (address.hasTrack) {
    track = std::to_string(address.track);
    if (track.size() < 2) track.insert(0, 2 - track.size(), '0');
  }
  const std::string name = BaseName(address.file);
  if (track.empty()) return ReplaceExtension(name, extension);
  return ReplaceExtension(name, "-" + track + extension);
}

}  // namespace

std::string BaseName(const std::string& path) { return path.substr(BaseStart(path)); }

std::string ReplaceExtension(const std::string& path, const std::string& extension) {
  const size_t base = BaseStart(path);
  // The search covers the whole path, so the dot may belong to a folder: in "a.b/song" it is at 1
  // and the base at 4, and the extension is appended.
  const size_t dot = path.rfind('.');
  // A leading dot names a hidden file, not an extension.
  if (dot == std::string::npos || dot <= base) return path + extension;
  return path.substr(0, dot) + extension;
}

bool HasExtension(const std::string& path, const std::string& extension) {
  if (path.size() <= extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), path.end() - static_cast<std::ptrdiff_t>(extension.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                    });
}

std::vector<BatchEntry> PlanOutputs(const std::vector<std::string>& inputs, const OutputNaming& naming,
                                    std::string* usageError, const std::vector<std::string>* subfolders) {
  std::vector<BatchEntry> plan;
  if (!naming.output.empty() && inputs.size() != 1) {
    *usageError = "-o names the output of a single input; use --output-dir for " + std::to_string(inputs.size()) +
                  " inputs";
    return plan;
  }
  // Maps an output to the first entry that claimed it. Each input adds one entry, so plan.size()
  // is also the current input's index, as subfolders needs.
  std::map<std::string, size_t> taken;
  for (const std::string& input : inputs) {
    BatchEntry entry{input, "", ""};
    if (!naming.output.empty()) {
      entry.output = naming.output;
    } else if (input == "-") {
      entry.error = "standard input has no default output name; name one with -o";
    } else {
      const std::string name = DefaultName(input, naming.extension);
      if (!naming.outputDir.empty()) {
        std::string dir = naming.outputDir;
        if (!IsSeparator(dir.back())) dir += '/';
        const size_t at = plan.size();
        if (subfolders != nullptr && at < subfolders->size() && !(*subfolders)[at].empty())
          dir += (*subfolders)[at] + '/';
        entry.output = dir + name;
      } else {
        const std::string file = cue::ParseTrackAddress(input).file;
        entry.output = file.substr(0, BaseStart(file)) + name;
      }
      // With "x/a.wav" and "y/a.wav" going into one folder, the second entry gets the error but
      // keeps its output, so error has to be looked at first.
      auto [it, fresh] = taken.emplace(entry.output, plan.size());
      if (!fresh) entry.error = entry.output + " is already the output of " + plan[it->second].input;
    }
    plan.push_back(std::move(entry));
  }
  return plan;
}

BatchThreads SplitThreads(size_t files, int32_t threads) {
  BatchThreads split;
  if (threads < 1) threads = 1;
  // Zero files count as one, or the next line would divide by zero. That division rounds down: 3
  // files on 8 threads run 3 at once with 2 threads each.
  split.files = static_cast<int32_t>(std::min<size_t>(files == 0 ? 1 : files, static_cast<size_t>(threads)));
  split.perFile = std::max<int32_t>(1, threads / split.files);
  return split;
}

void RunBatch(size_t count, int32_t parallel, const std::function<JobResult(size_t)>& job,
              const std::function<void(size_t, JobResult&)>& done) {
  if (parallel <= 1 || count <= 1) {
    for (size_t i = 0; i < count; ++i) {
      JobResult result = job(i);
      done(i, result);
    }
    return;
  }
  // The workers share one job by reference, so it must bear calls from several threads at once.
  std::vector<std::function<JobResult(int64_t)>> workers(
      static_cast<size_t>(parallel), [&job](int64_t i) { return job(static_cast<size_t>(i)); });
  RunOrdered<JobResult>(workers, static_cast<int64_t>(count), parallel, [&done](int64_t i, JobResult& result) {
    done(static_cast<size_t>(i), result);
    return true;
  });
}

int WorstStatus(int a, int b) {
  // Any other status ranks with success.
  auto rank = [](int s) { return s == kJobError ? 2 : s == kJobFramesFailed ? 1 : 0; };
  return rank(a) >= rank(b) ? a : b;
}

}  // namespace ape
