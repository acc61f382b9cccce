#pragma once
// A track's PCM (track_audio.h) written as a file of its own: an APE file
// with its tag, a WAV file (the tags as a LIST INFO chunk, or the canonical
// 44-byte header alone), or a FLAC file with the tags as Vorbis comments and
// its MD5 signature set. Written through the output layer: the file
// appears only complete, an existing one is kept unless forced.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ape/album/track_audio.h"
#include "ape/codec/job_result.h"

namespace ape {

enum class TrackFormat { Ape, Wav, Flac };

// "ape", "wav", "flac" and back; false for anything else.
const char* TrackFormatName(TrackFormat format);
bool ParseTrackFormat(const std::string& name, TrackFormat* format);

struct TrackOutputOptions {
  TrackFormat format = TrackFormat::Wav;
  bool force = false;  // an existing regular output may be replaced
  // APE item names and UTF-8 values (track_tags.h).
  std::vector<std::pair<std::string, std::string>> tags;
  // WAV: the tags as INFO texts; false writes the canonical header alone.
  bool wavInfo = true;
  // APE: the compression level; 0 keeps the image's (2000 for an image in
  // another format).
  int32_t level = 0;
  int32_t threads = 1;  // APE: frames coded at once
};

// Writes the rest of `audio` into `path` ("-": standard output, not for
// APE). The result holds the blocks written, the sample rate, the failed
// frames of an APE image, and in its notes tags the format could not carry.
JobResult WriteTrackAudio(TrackAudio* audio, const std::string& path, const TrackOutputOptions& options,
                          const ProgressFn& progress = nullptr);

}  // namespace ape
