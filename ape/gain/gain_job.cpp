/*
 * Measures files in parallel, works out album figures and then writes the tags, or with `clear`
 * only removes the items. RunGain makes three passes over slots indexed like `files`: MeasureFile
 * fills a Measured for each file, a sequential pass groups them through GroupAlbums and builds the
 * item texts, and a second batch hands these to the tag editor. The order matters because a file's
 * album gain depends on the other files of its album. The meters stay alive between the passes,
 * since AlbumLoudness takes meters and not finished track figures.
 */
#include "ape/gain/gain_job.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/codec/tag_job.h"
#include "ape/convert/ape_pcm_source.h"
#include "ape/gain/gain_items.h"
#include "ape/gain/replaygain_items.h"

namespace ape {
namespace {

// `meter` is null exactly when measuring failed, and `result` then holds the error. A file that is
// damaged, too short or silent keeps its meter and still counts towards its album.
struct Measured {
  std::unique_ptr<LoudnessMeter> meter;
  Loudness loudness;
  JobResult result;
};

// Damage is told as it is measured; the stored WAV header's disagreements
// do not touch the samples and are left to verify.
void ReportDamage(JobResult* result) {
  result->headerMismatches.clear();
  const bool damaged = result->framesFailed > 0 || result->missingBytes > 0;
  for (const std::string& line : DescribeProblems(*result)) result->notes.push_back(line + ", measured as silence");
  result->status = damaged ? kJobFramesFailed : kJobOk;
}

Measured MeasureFile(const std::string& path, const GainOptions& options, int32_t threads) {
  constexpr int64_t kChunkBlocks = 16384;
  Measured out;
  std::string error;
  std::unique_ptr<ApePcmSource> source = ApePcmSource::Open(path, threads, &error);
  if (!source) {
    out.result = JobError(error);
    return out;
  }
  const PcmFormat& format = source->Format();
  PcmLayout layout;
  layout.channels = format.channels;
  layout.sampleRate = format.sampleRate;
  layout.bitsPerSample = format.bitsPerSample;
  out.meter = LoudnessMeter::Create(layout, options.peak, &error);
  if (!out.meter) {
    out.result = JobError(path + ": " + error);
    return out;
  }
  // The buffer holds one chunk whatever the file's length: for 16-bit stereo, at 4 bytes a block,
  // 16384 blocks take 65536 bytes.
  std::vector<uint8_t> pcm(static_cast<size_t>(kChunkBlocks * format.BlockAlign()));
  for (;;) {
    const int64_t got = source->Read(pcm.data(), kChunkBlocks);
    if (got == 0) break;
    if (got < 0 || !out.meter->Add(pcm.data(), static_cast<size_t>(got))) {
      out.result = JobError(got < 0 ? source->Error() : path + ": out of memory for the loudness measurement");
      // A meter fed only part of the file must not reach the album; RunGain takes the null as the
      // sign that there are no figures.
      out.meter.reset();
      return out;
    }
  }
  out.result = source->Damage();
  ReportDamage(&out.result);
  out.loudness = out.meter->Result();
  return out;
}

// The names of the four items the file's tag holds, spelled as it holds them.
std::vector<std::string> PresentItems(const std::string& path, JobResult* result) {
  TagListing listing;
  *result = ListApeTag(path.c_str(), &listing);
  std::vector<std::string> names;
  for (const TagItemListing& item : listing.items) {
    if (IsReplayGainItem(item.name)) names.push_back(item.name);
  }
  return names;
}

void Clear(GainFileReport* file, const GainOptions& options) {
  file->removed = PresentItems(file->file, &file->result);
  // In a dry run `removed` keeps the names that would go.
  if (file->result.status != kJobOk || file->removed.empty() || options.dryRun) return;
  TagEditOptions edit;
  edit.remove = file->removed;
  edit.keepTime = options.keepTime;
  TagListing after;
  file->result = EditApeTag(file->file.c_str(), edit, &after);
  // `removed` lists what was taken out, so a failed edit empties it.
  if (file->result.status != kJobOk) file->removed.clear();
}

}  // namespace

// Without `perFolder` the folder stays "", so the first file creates index 0 and the rest match
// it. With it, "a/x.ape", "b/y.ape" and "a/./z.ape" give 0, 1, 0 and the folders "a" and "b".
std::vector<int32_t> GroupAlbums(const std::vector<std::string>& files, bool perFolder,
                                 std::vector<std::string>* folders) {
  folders->clear();
  std::vector<int32_t> albums;
  for (const std::string& file : files) {
    std::string folder;
    if (perFolder) {
      folder = std::filesystem::path(file).parent_path().lexically_normal().generic_string();
      // A bare "x.ape" has an empty parent; "." puts it in the same album as "./x.ape".
      if (folder.empty()) folder = ".";
      // Normalizing "a/." gives "a/", which has to compare equal to "a"; the size test keeps the
      // root "/" whole.
      if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    }
    int32_t index = -1;
    for (size_t i = 0; i < folders->size() && index < 0; ++i) {
      if ((*folders)[i] == folder) index = static_cast<int32_t>(i);
    }
    if (index < 0) {
      index = static_cast<int32_t>(folders->size());
      folders->push_back(folder);
    }
    albums.push_back(index);
  }
  return albums;
}

GainReport RunGain(const std::vector<std::string>& files, const GainOptions& options, const ProgressFn& progress) {
  GainReport report;
  // Sized before a batch starts, so that each worker fills its own element and nothing is
  // reallocated meanwhile.
  report.files.resize(files.size());
  for (size_t i = 0; i < files.size(); ++i) report.files[i].file = files[i];
  const BatchThreads threads = SplitThreads(files.size(), options.threads);
  size_t finished = 0;
  auto tick = [&] {
    ++finished;
    if (progress) progress(static_cast<int64_t>(finished), static_cast<int64_t>(files.size()));
  };

  if (options.clear) {
    RunBatch(
        files.size(), threads.files,
        [&](size_t i) {
          Clear(&report.files[i], options);
          return report.files[i].result;
        },
        [&](size_t i, JobResult&) {
          tick();
          report.status = WorstStatus(report.status, report.files[i].result.status);
        });
    return report;
  }

  std::vector<Measured> measured(files.size());
  RunBatch(
      files.size(), threads.files,
      [&](size_t i) {
        measured[i] = MeasureFile(files[i], options, threads.perFile);
        return measured[i].result;
      },
      [&](size_t, JobResult&) { tick(); });

  // Albums: every file of one must have been measured for its figures to
  // be the album's.
  if (!options.trackOnly) {
    std::vector<std::string> folders;
    const std::vector<int32_t> albumOf = GroupAlbums(files, options.albumPerFolder, &folders);
    report.albums.resize(folders.size());
    for (size_t a = 0; a < folders.size(); ++a) report.albums[a].folder = options.albumPerFolder ? folders[a] : "";
    for (size_t i = 0; i < files.size(); ++i) {
      report.files[i].album = albumOf[i];
      report.albums[static_cast<size_t>(albumOf[i])].files.push_back(i);
    }
    for (GainAlbumReport& album : report.albums) {
      std::vector<LoudnessMeter*> meters;
      for (size_t i : album.files) {
        if (!measured[i].meter) {
          // One failed file costs the whole album its gain. The first such file is named, and the
          // others still get their track items.
          album.problem = "no album gain: " + files[i] + " could not be measured";
          break;
        }
        meters.push_back(measured[i].meter.get());
      }
      if (!album.problem.empty()) continue;
      album.loudness = AlbumLoudness(meters);
      const std::string unmeasured = DescribeUnmeasured(album.loudness);
      if (!unmeasured.empty()) album.problem = "no album gain: the album is " + unmeasured;
    }
  }

  for (size_t i = 0; i < files.size(); ++i) {
    GainFileReport& file = report.files[i];
    file.result = std::move(measured[i].result);
    // The items stay empty here, which keeps the last pass from editing this file's tag.
    if (file.result.status == kJobError) continue;
    file.track = measured[i].loudness;
    const GainAlbumReport* album = file.album >= 0 ? &report.albums[static_cast<size_t>(file.album)] : nullptr;
    // An album with a problem is passed as nullptr, leaving the file with its track items alone.
    file.items = ReplayGainTagItems(file.track, album != nullptr && album->problem.empty() ? &album->loudness : nullptr);
  }

  // The tags are written once every figure is known.
  RunBatch(
      files.size(), threads.files,
      [&](size_t i) {
        GainFileReport& file = report.files[i];
        if (file.result.status == kJobError || file.items.empty() || options.dryRun) return JobResult{};
        TagEditOptions edit;
        edit.setText = file.items;
        edit.keepTime = options.keepTime;
        TagListing after;
        return EditApeTag(file.file.c_str(), edit, &after);
      },
      [&](size_t i, JobResult& written) {
        GainFileReport& file = report.files[i];
        // A write failure replaces the outcome of measuring, and the items are dropped because
        // they list what was written. A successful write leaves an earlier kJobFramesFailed and
        // its notes in place.
        if (written.status == kJobError) {
          file.result.status = kJobError;
          file.result.message = written.message;
          file.items.clear();
        } else if (file.result.status != kJobError && file.track.state != Loudness::State::Measured) {
          // A silent file on a measured album has its album items written and kept, yet ends as
          // kJobError for want of a track gain.
          file.result.status = kJobError;
          file.result.message = file.file + ": no track gain: " + DescribeUnmeasured(file.track);
        }
        report.status = WorstStatus(report.status, file.result.status);
      });
  return report;
}

}  // namespace ape
