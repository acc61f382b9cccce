#pragma once
// The PCM of one track of a CUE sheet's album image, in whatever format the
// image is (album_image.h), read in order from the track's first block: the
// range the sheet gives the track (or a part of it), exactly. A frame of an
// APE image that fails its check comes out as silence of its length and is
// counted; a failure of any other format stops the track.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ape/codec/job_result.h"
#include "ape/codec/position.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_format.h"
#include "cue/cue_track.h"

namespace ape {

struct TrackAudioOptions {
  // The part of the track, counted from its start (--skip, --until).
  std::optional<Position> skip;
  std::optional<Position> until;
  // The stretch of the track's file to read instead of the sheet's range,
  // in CD frames (-1: the sheet's start or end): the audio before the
  // first track's INDEX 01 as a track of its own.
  int64_t firstFrames = -1;
  int64_t endFrames = -1;
  // False: the track is opened and checked but not put at its start, so
  // nothing is decoded yet (for checking every track before any is read).
  bool toStart = true;
};

class TrackAudio {
 public:
  virtual ~TrackAudio() = default;
  // Up to `blocks` blocks into `out` (blocks x block align bytes); 0 at the
  // end, -1 on a failure that stops the track (Error() says why).
  virtual int64_t Read(uint8_t* out, int64_t blocks) = 0;
  // The frames of an APE image that failed their check, and where they lie
  // in the file, into a job's result (status kJobFramesFailed if any).
  virtual void Report(JobResult* /*result*/) const {}

  const PcmFormat& Format() const { return format_; }
  // Blocks of the part that is read, and where it starts in the file.
  int64_t Blocks() const { return blocks_; }
  int64_t FirstBlock() const { return first_; }
  // The image's path as opened, and its kind.
  const std::string& AudioFile() const { return audioFile_; }
  InputKind Kind() const { return kind_; }
  // The compression level of an APE image; 0 for other formats.
  int32_t CompressionLevel() const { return level_; }
  const std::string& Error() const { return error_; }

 protected:
  // The part [first, end) of the file `audioFile`.
  void Place(const PcmFormat& format, int64_t first, int64_t end, const std::string& audioFile, InputKind kind) {
    format_ = format;
    first_ = first;
    blocks_ = end - first;
    audioFile_ = audioFile;
    kind_ = kind;
  }

  PcmFormat format_;
  int64_t blocks_ = 0;
  int64_t first_ = 0;
  std::string audioFile_;
  InputKind kind_ = InputKind::Unknown;
  int32_t level_ = 0;
  std::string error_;
};

// Opens track `position` of `sheet` (a .cue file, or an APE file holding
// one; position 0: the whole image). Null with the reason in *error; a
// reason that a line of the sheet is to blame for begins with
// "SHEET:LINE: ". Refused besides what the sheet itself refuses: a track
// that starts at or after the end of its image, a part (skip, until) that
// selects nothing.
std::unique_ptr<TrackAudio> OpenTrackAudio(const std::string& sheet, int32_t position,
                                           const TrackAudioOptions& options, std::string* error);

// The same in two steps, for going through every track of a sheet read
// once, its image found once per FILE line.
struct AlbumImage;
// The blocks [first, end) of the image the track takes.
struct TrackPlace {
  int64_t first = 0;
  int64_t end = 0;
};
// Where the track of `range` lies in `image` (of its FILE line), its
// positions counted at the image's rate, worked out from the image's
// length alone: nothing is read. False with the reason as OpenTrackAudio
// gives it.
bool PlaceTrackAudio(const cue::CueTrackRange& range, const AlbumImage& image, const TrackAudioOptions& options,
                     TrackPlace* place, std::string* error);
// Opens that part of the image: through the reader `image` holds (taken
// over), or, without one, a reader of its own of the file at image->path
// (so that the tracks of one image can be read side by side, each from a
// copy of the image's description).
std::unique_ptr<TrackAudio> OpenTrackAudioIn(AlbumImage* image, const TrackPlace& place, bool toStart,
                                             std::string* error);

}  // namespace ape
