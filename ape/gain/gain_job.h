#pragma once
// apetool gain's work: the loudness of APE files and of the albums they
// form, written into their tags as ReplayGain 2.0 items, and the items
// cleared again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ape/codec/job_result.h"
#include "ape/gain/loudness_meter.h"

namespace ape {

struct GainOptions {
  bool albumPerFolder = false;  // each folder's files are an album (else all files are one)
  bool trackOnly = false;       // no album items
  bool dryRun = false;          // measure and report, write nothing
  bool clear = false;           // remove the four items instead of measuring
  bool keepTime = false;        // edited files keep their modification time
  PeakKind peak = PeakKind::Sample;
  int32_t threads = 1;          // files measured at once and decoder threads, together
};

struct GainFileReport {
  std::string file;
  int32_t album = -1;  // index into GainReport::albums; -1 with trackOnly or clear
  Loudness track;      // the file's own measurement
  // kJobOk; kJobFramesFailed when frames were measured as the silence they
  // decode to (the problems in notes); kJobError with the message when the
  // file could not be measured or written, or has no track gain.
  JobResult result;
  // The items written (or, with dryRun, that would be), and those removed.
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::string> removed;
};

struct GainAlbumReport {
  std::string folder;         // with albumPerFolder; else ""
  std::vector<size_t> files;  // indexes into GainReport::files
  Loudness loudness;
  std::string problem;        // why the album has no items; "" when it has
};

struct GainReport {
  std::vector<GainFileReport> files;
  std::vector<GainAlbumReport> albums;
  int status = kJobOk;  // the worst of the files'
};

// The album of each file: one for all (or, with albumPerFolder, one per
// folder the paths name, in the order the folders first appear). Returns
// the album index of each file and fills *folders.
std::vector<int32_t> GroupAlbums(const std::vector<std::string>& files, bool perFolder,
                                 std::vector<std::string>* folders);

// Measures the files (in parallel), then writes each file's items through
// the tag editor; `progress` is told of each file measured (done, total).
GainReport RunGain(const std::vector<std::string>& files, const GainOptions& options,
                   const ProgressFn& progress = nullptr);

}  // namespace ape
