/*
 * Computes a rip's checksums while streaming its decoded audio and, given a log, compares the two.
 * RunChecksums reads the log before it opens the audio, then feeds each block to the disc sums
 * and, with a log, to the edge recorder. SearchOffsets later uses those edges to look for read
 * offsets that would explain differing AccurateRip values, and streams the disc again only if
 * there are v2 candidates. A log or audio that cannot be read ends the run with an error, while
 * damage or a mismatch only changes the status.
 */
#include "ape/ripcheck/checksum_job.h"

#include <cstdio>

#include "ape/ripcheck/frame_pipe.h"
#include "ape/ripcheck/offset_search.h"

namespace ape {
namespace {

// The size is tested before each append, so an initially empty string grows to at most 4 MiB plus
// one 64 KiB buffer. An oversized file is not an error here.
bool ReadWholeFile(const std::string& path, std::string* bytes, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot open";
    return false;
  }
  char buffer[65536];
  size_t got;
  // A little more than the largest log read, so that a larger file is told.
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 && bytes->size() <= (size_t{4} << 20))
    bytes->append(buffer, got);
  // Has to be asked before fclose, after which the stream may not be used.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) *error = path + ": cannot read";
  return !failed;
}

// Runs every file of the disc through `take`, in order.
bool StreamDisc(RipDisc& disc, const RipAudioFile::Take& take, std::string* error, std::vector<std::string>* damage) {
  for (auto& file : disc.files)
    if (!file->Stream(take, error, damage)) return false;
  return true;
}

// The read offsets of the AccurateRip values that differ: v1 values by
// sliding, v2 values by sliding to the few offsets that can hold them and
// then a second pass over the audio that computes those exactly.
bool SearchOffsets(ChecksumReport* report, const ArEdgeRecorder& edges, std::string* error) {
  // A v2 value waiting for the second pass, with the offsets at which it might be found.
  struct Pending {
    LogCheckItem* item;
    bool database;
    std::vector<int64_t> offsets;
  };
  std::vector<Pending> pending;
  std::vector<ArV2Checker::Candidate> candidates;
  for (LogCheckItem& item : report->check.items) {
    if (item.arVersion == 0 || item.track < 0) continue;
    const auto track = static_cast<size_t>(item.track);
    const TrackFigures& f = report->figures.tracks[track];
    // Round 0 looks for the value stated in the log, round 1 for the database's value if the log
    // has one.
    for (int which = 0; which < 2; ++which) {
      const bool database = which == 1;
      if (database && !item.hasDatabase) continue;
      const uint32_t value = database ? item.database : item.stated;
      if (value == item.computed) continue;
      item.searched = true;
      if (item.arVersion == 1) {
        (database ? item.databaseAt : item.statedAt) = edges.V1Offsets(track, f, value);
        continue;
      }
      Pending p{&item, database, edges.V2Candidates(track, f, value)};
      for (int64_t offset : p.offsets) candidates.push_back({track, offset});
      pending.push_back(std::move(p));
    }
  }
  if (candidates.empty()) return true;
  ArV2Checker checker(report->disc.layout, candidates);
  // The first pass has already put the damaged frames in the report; listing them again would
  // double them.
  std::vector<std::string> ignored;
  if (!StreamDisc(report->disc, [&](const uint8_t* pcm, int64_t frames) { checker.Add(pcm, frames); }, error,
                  &ignored))
    return false;
  const std::vector<uint32_t> sums = checker.Finish();
  // The sums are read in the order in which the candidates were added. If the first pending value
  // has two offsets and the second three, they take sums 0 to 1 and 2 to 4, so both loops must
  // keep the same order.
  size_t at = 0;
  for (Pending& p : pending) {
    const uint32_t value = p.database ? p.item->database : p.item->stated;
    std::vector<int64_t>& found = p.database ? p.item->databaseAt : p.item->statedAt;
    for (int64_t offset : p.offsets)
      if (sums[at++] == value) found.push_back(offset);
  }
  return true;
}

}  // namespace

ChecksumReport RunChecksums(const ChecksumOptions& options) {
  ChecksumReport report;
  // Moves the report out, so its result must be returned at once and the report not used again.
  auto fail = [&](std::string why) {
    report.status = kChecksumsError;
    report.error = std::move(why);
    return std::move(report);
  };
  if (!options.log.empty()) {
    std::string bytes, error;
    if (!ReadWholeFile(options.log, &bytes, &error)) return fail(error);
    const std::string why = ReadRipLog(bytes, &report.log);
    if (!why.empty()) return fail(options.log + ": " + why);
    report.hasLog = true;
  }
  std::string error;
  if (!OpenRipDisc(options.operands, options.threads, &report.disc, &error)) return fail(error);
  const DiscLayout& layout = report.disc.layout;

  DiscChecksummer sums(layout, options.offset);
  // Without a log there is nothing to search for, so the range is 0 and the recorder is not fed.
  ArEdgeRecorder edges(layout, options.offset, report.hasLog ? kMaxSearchOffset : 0);
  const RipAudioFile::Take add = [&](const uint8_t* pcm, int64_t frames) {
    sums.Add(pcm, frames);
    if (report.hasLog) edges.Add(pcm, frames);
  };
  bool streamed;
  if (options.threads > 1) {
    // The figures on a thread of their own while the decoder's threads work.
    FramePipe pipe(add);
    streamed = StreamDisc(
        report.disc, [&pipe](const uint8_t* pcm, int64_t frames) { pipe.Push(pcm, frames); }, &error,
        &report.damage);
    // Comes before sums.Finish, and also runs when streaming failed.
    pipe.Drain();
  } else {
    streamed = StreamDisc(report.disc, add, &error, &report.damage);
  }
  if (!streamed) return fail(error);
  report.figures = sums.Finish();
  report.toc = TocOfLayout(layout);
  report.ids = DiscIdsOfToc(report.toc);
  // Damaged audio alone is enough for this status, even without a log; a matching log does not
  // reset it.
  if (!report.damage.empty()) report.status = kChecksumsDiffer;
  if (report.hasLog) {
    report.check = CheckAgainstLog(report.log, layout, report.figures, report.toc);
    if (!SearchOffsets(&report, edges, &error)) return fail(error);
    if (!report.check.AllMatch()) report.status = kChecksumsDiffer;
  }
  return report;
}

}  // namespace ape
