#include "ape/split/split_job.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <memory>
#include <vector>

#include "ape/album/album.h"
#include "ape/album/album_image.h"
#include "ape/album/track_audio.h"
#include "ape/album/track_tags.h"
#include "ape/codec/batch.h"
#include "ape/codec/file_system.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/flac_decode.h"
#include "ape/gain/gain_items.h"
#include "ape/gain/loudness_meter.h"
#include "ape/output/output_file.h"
#include "cue/cue_track.h"

namespace ape {
namespace {

// Folds ASCII letters only, so that "Intro.ape" and "intro.ape" count as one file, as they do on
// file systems that ignore case. Other UTF-8 bytes are compared as they are.
std::string Folded(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

const char* Extension(TrackFormat format) {
  switch (format) {
    case TrackFormat::Ape: return ".ape";
    case TrackFormat::Wav: return ".wav";
    case TrackFormat::Flac: return ".flac";
  }
  return "";
}

// One output: the sheet's track (or the hidden one before it), the part of
// its file it holds, and where it goes; once checked, the image found for
// its FILE line and the blocks it takes there.
struct Planned {
  AlbumTrack track;
  bool hidden = false;
  TrackAudioOptions part;
  std::string path;
  std::shared_ptr<const AlbumImage> image;
  TrackPlace place;
};

// A reader of its own of the planned part.
std::unique_ptr<TrackAudio> OpenPlanned(const Planned& plan, std::string* why) {
  AlbumImage image;
  image.path = plan.image->path;
  image.kind = plan.image->kind;
  image.format = plan.image->format;
  image.totalBlocks = plan.image->totalBlocks;
  std::unique_ptr<TrackAudio> audio = OpenTrackAudioIn(&image, plan.place, true, why);
  if (!audio && why->empty()) *why = "cannot open the track";
  return audio;
}

// The images of the sheet's FILE lines, each looked for and opened once
// (then closed: each track opens a reader of its own).
class ImageFinder {
 public:
  std::shared_ptr<const AlbumImage> Find(const std::string& sheet, const cue::CueTrackRange& range, std::string* why) {
    const std::string key = (range.embedded ? "embedded:" : "file:") + range.fileName;
    auto found = found_.find(key);
    if (found == found_.end()) {
      std::string error;
      std::shared_ptr<AlbumImage> image =
          OpenAlbumImage(sheet, range.fileName, range.sheetIsUtf8, range.embedded, &error);
      if (image) {
        image->ape.reset();
        image->pcm.reset();
      }
      found = found_.emplace(key, Entry{std::move(image), error}).first;
    }
    if (!found->second.image) *why = found->second.error;
    return found->second.image;
  }

 private:
  struct Entry {
    std::shared_ptr<const AlbumImage> image;
    std::string error;
  };
  std::map<std::string, Entry> found_;
};

// Names in a split's output folder come from the sheet, which is data from
// elsewhere: a symbolic link found where a track goes was not made by the
// split, and nothing is written through it unless -f, and then only over a
// file of the kind the split itself writes (an APE, WAV or FLAC file by its
// content, as the output's format). A link among the folders a name
// template makes below the output folder is refused even with -f. ""
// when `path` may be written.
std::string PlantedLinkProblem(const std::string& path, size_t base, TrackFormat format, bool force) {
  for (size_t slash = path.find('/', base); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (IsSymbolicLink(folder)) {
      return folder + ": a symbolic link among the folders the track names make; split writes nothing through it";
    }
  }
  if (!IsSymbolicLink(path)) return "";
  const char* kind = format == TrackFormat::Ape ? "APE" : format == TrackFormat::Wav ? "WAV" : "FLAC";
  if (!force) {
    return path + ": a symbolic link; split writes no track through a link (-f replaces the " + kind +
           " file it leads to)";
  }
  // Only a regular file is looked into: a link to a FIFO or device is not
  // opened.
  if (RegularFileSize(path.c_str()) < 0) {
    return path + ": a symbolic link to " + (PathExists(path) ? "something that is no regular file" : "nothing") +
           "; split makes no file elsewhere";
  }
  uint8_t head[kSniffBytes] = {};
  size_t got = 0;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    got = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
  }
  const InputKind expected = format == TrackFormat::Ape ? InputKind::Ape
                             : format == TrackFormat::Wav ? InputKind::Wav
                                                          : InputKind::Flac;
  if (SniffInput(head, got) != expected) {
    return path + ": a symbolic link to a file that is no " + kind + " file; split replaces only a track it could have made";
  }
  return "";
}

JobResult WriteTrack(const Album& album, const Planned& plan, const SplitOptions& options, size_t base,
                     const std::vector<std::pair<std::string, std::string>>& gainItems) {
  // Looked at again just before the output is opened: a link planted
  // since the check is refused too.
  if (const std::string problem = PlantedLinkProblem(plan.path, base, options.format, options.force); !problem.empty()) {
    return JobError(problem);
  }
  std::string why;
  std::unique_ptr<TrackAudio> audio = OpenPlanned(plan, &why);
  if (!audio) return JobError(why);
  TrackOutputOptions out;
  out.format = options.format;
  out.force = options.force;
  out.tags = TrackTagItems(album, plan.track);
  out.tags.insert(out.tags.end(), gainItems.begin(), gainItems.end());
  out.level = options.level;
  return WriteTrackAudio(audio.get(), plan.path, out);
}

// The outermost folder of `path` below its first `base` bytes that is not
// a folder (missing, or something else), or "" when all of them are.
std::string MissingFolder(const std::string& path, size_t base) {
  for (size_t slash = path.find('/', base); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (!IsFolder(folder)) return folder;
  }
  return "";
}

// The loudness of a track's PCM, read from its start; the meter is kept
// for the album's figure.
JobResult MeasureTrack(const Planned& plan, std::unique_ptr<LoudnessMeter>* meter) {
  std::string why;
  std::unique_ptr<TrackAudio> audio = OpenPlanned(plan, &why);
  if (!audio) return JobError(why);
  const PcmFormat& format = audio->Format();
  *meter = LoudnessMeter::Create({format.channels, format.sampleRate, format.bitsPerSample}, PeakKind::Sample, &why);
  if (!*meter) return JobError(why);
  std::vector<uint8_t> pcm(static_cast<size_t>(16384) * static_cast<size_t>(format.BlockAlign()));
  for (;;) {
    const int64_t got = audio->Read(pcm.data(), 16384);
    if (got < 0) return JobError(audio->Error());
    if (got == 0) break;
    if (!(*meter)->Add(pcm.data(), static_cast<size_t>(got))) return JobError("out of memory for the loudness measurement");
  }
  return JobResult{};
}

// Accepts 1000, 2000, 3000, 4000 and 5000. The range test is needed as well as the remainder,
// since 0 and 6000 are also multiples of 1000.
bool IsEncoderLevel(int32_t level) { return level >= 1000 && level <= 5000 && level % 1000 == 0; }

}  // namespace

JobResult SplitAlbum(const std::string& sheet, const SplitOptions& options,
                     const std::function<void(const SplitTrackReport&)>& report) {
  if (const std::string problem = CheckTrackNameTemplate(options.nameTemplate); !problem.empty()) {
    return JobError(problem);
  }
  if (options.format == TrackFormat::Flac && !CanWriteFlac()) {
    return JobError("FLAC output is not available in this build of apetool (built without libFLAC)");
  }
  if (options.level != 0 && !IsEncoderLevel(options.level)) {
    return JobError("invalid level " + std::to_string(options.level) + " (1000, 2000, 3000, 4000 or 5000)");
  }
  if (options.gain && options.format == TrackFormat::Wav) {
    return JobError("WAV files hold no ReplayGain items (--gain takes --format ape or flac)");
  }
  if (options.gain && !LoudnessMeter::Available()) return JobError(kNoLoudnessMeterText);
  Album album;
  std::string why;
  if (!LoadAlbum(sheet, &album, &why)) return JobError(why);

  std::string folder = options.outputDir.empty() ? cue::CueSheetDirectory(sheet) : options.outputDir;
  if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';

  std::vector<Planned> plans;
  // Tracks the sheet itself keeps from playing: each told, nothing written.
  bool unplayable = false;
  auto plan = [&](const AlbumTrack& track, bool hidden, const TrackAudioOptions& part) {
    TrackNameFields fields;
    fields.number = track.number;
    fields.title = track.title;
    fields.performer = track.performer.empty() ? album.performer : track.performer;
    fields.album = album.title;
    fields.year = album.date;
    fields.genre = album.genre;
    Planned planned;
    planned.track = track;
    planned.hidden = hidden;
    planned.part = part;
    planned.path = folder + ExpandTrackName(options.nameTemplate, fields) + Extension(options.format);
    plans.push_back(std::move(planned));
  };
  for (const AlbumTrack& track : album.tracks) {
    if (!track.audio) continue;
    if (!track.problem.empty()) {
      report({track.position, track.number, false, "", JobError(track.problem)});
      unplayable = true;
      continue;
    }
    TrackAudioOptions part;
    part.toStart = false;
    const bool hiddenBefore = options.hiddenTrack && plans.empty() && track.startFrames == 0 && track.index01Frames > 0;
    if (hiddenBefore) {
      // The hidden track: the disc's texts, no title, number 0.
      AlbumTrack hidden;
      hidden.position = track.position;
      hidden.range = track.range;
      hidden.rangeError = track.rangeError;
      TrackAudioOptions before = part;
      before.endFrames = track.index01Frames;
      plan(hidden, true, before);
      part.firstFrames = track.index01Frames;
    }
    plan(track, false, part);
  }
  if (unplayable) {
    JobResult result = JobError("nothing was written");
    result.notes = album.warnings;
    return result;
  }
  if (plans.empty()) return JobError(sheet + ": the sheet has no audio tracks");

  // A missing output folder is made; then every output is checked before
  // any is written.
  if (!options.outputDir.empty()) {
    if (const std::string made = MakeFolders(options.outputDir); !made.empty()) return JobError(made);
  }
  JobResult refusal;
  ImageFinder images;
  const OutputPolicy policy{options.force, options.format == TrackFormat::Ape};
  // The first plan of each output name, in any case.
  std::unordered_map<std::string, size_t> firstOfName;
  for (size_t i = 0; i < plans.size(); ++i) {
    std::string problem;
    const auto [first, isNew] = firstOfName.emplace(Folded(plans[i].path), i);
    if (!isNew) {
      const size_t j = first->second;
      problem = "tracks " + std::to_string(plans[j].track.number) + " and " + std::to_string(plans[i].track.number) +
                " would both be written to " + plans[i].path + " (give --name a template that tells them apart)";
    }
    if (problem.empty()) {
      // A folder the template names that is not there yet holds no file to
      // keep; something else of its name in the way cannot become one.
      const std::string missing = MissingFolder(plans[i].path, folder.size());
      problem = PlantedLinkProblem(plans[i].path, folder.size(), options.format, options.force);
      if (problem.empty() && missing.empty()) {
        problem = CheckOutputTarget(plans[i].path, policy, {sheet});
      } else if (problem.empty() && PathExists(missing)) {
        problem = missing + ": cannot make the folder: something else of that name is there";
      }
    }
    if (problem.empty()) {
      // The track must lie in its image and hold audio: a sheet that does
      // not fit its audio file is found here, not after the first tracks
      // are written. The sheet was read once, each image is found once,
      // and nothing is decoded for that.
      Planned& p = plans[i];
      if (!p.track.rangeError.empty()) {
        problem = p.track.rangeError;
      } else if ((p.image = images.Find(sheet, p.track.range, &problem)) &&
                 PlaceTrackAudio(p.track.range, *p.image, p.part, &p.place, &problem)) {
        const int64_t blocks = p.place.end - p.place.first;
        if (blocks <= 0) problem = "the track holds no audio in " + p.image->path;
      }
      if (problem.empty() && !p.image) problem = "cannot open the track";
    }
    if (!problem.empty()) {
      SplitTrackReport line{plans[i].track.position, plans[i].track.number, plans[i].hidden, plans[i].path,
                            JobError(problem)};
      report(line);
      refusal = line.result;
    }
  }
  if (refusal.status != kJobOk) {
    JobResult result = JobError("nothing was written");
    result.notes = album.warnings;
    return result;
  }
  // The tracks' loudness, and the album's over all of them, before any is
  // written, so that each file appears with its items.
  std::vector<std::vector<std::pair<std::string, std::string>>> gainItems(plans.size());
  std::vector<std::string> gainNotes;
  if (options.gain) {
    std::vector<std::unique_ptr<LoudnessMeter>> meters(plans.size());
    JobResult failure;
    RunBatch(
        plans.size(), std::max<int32_t>(options.threads, 1),
        [&](size_t i) { return MeasureTrack(plans[i], &meters[i]); },
        [&](size_t i, JobResult& result) {
          if (result.status != kJobError || failure.status == kJobError) return;
          failure = result;
          report({plans[i].track.position, plans[i].track.number, plans[i].hidden, plans[i].path,
                  JobError("cannot measure the loudness: " + result.message)});
        });
    if (failure.status == kJobError) {
      JobResult result = JobError("nothing was written");
      result.notes = album.warnings;
      return result;
    }
    std::vector<LoudnessMeter*> all;
    for (const auto& meter : meters) all.push_back(meter.get());
    const Loudness albumLoudness = AlbumLoudness(all);
    if (albumLoudness.state != Loudness::State::Measured) {
      gainNotes.push_back("no album gain: the album is " + DescribeUnmeasured(albumLoudness));
    }
    for (size_t i = 0; i < plans.size(); ++i) {
      const Loudness track = meters[i]->Result();
      if (track.state != Loudness::State::Measured) {
        gainNotes.push_back(plans[i].path + ": no track gain: " + DescribeUnmeasured(track));
      }
      gainItems[i] = ReplayGainTagItems(track, &albumLoudness);
    }
  }

  // The folders the template names, inside the output folder.
  for (const Planned& p : plans) {
    const size_t slash = p.path.find_last_of('/');
    if (slash == std::string::npos || slash < folder.size()) continue;
    if (const std::string made = MakeFolders(p.path.substr(0, slash)); !made.empty()) return JobError(made);
  }

  int status = kJobOk;
  RunBatch(
      plans.size(), std::max<int32_t>(options.threads, 1),
      [&](size_t i) { return WriteTrack(album, plans[i], options, folder.size(), gainItems[i]); },
      [&](size_t i, JobResult& result) {
        status = WorstStatus(status, result.status);
        report({plans[i].track.position, plans[i].track.number, plans[i].hidden, plans[i].path, result});
      });
  JobResult result;
  result.status = status;
  result.notes = album.warnings;
  result.notes.insert(result.notes.end(), gainNotes.begin(), gainNotes.end());
  if (status == kJobError) result.message = "some tracks were not written";
  return result;
}

}  // namespace ape
