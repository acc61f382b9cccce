#pragma once
// A CD rip as the checksums see it: the audio of every file in disc order,
// one stream of 16-bit stereo frames, and the audio tracks as extents of it.
// A track runs from its INDEX 01 to the next track's INDEX 01, so a pregap
// belongs to the track before; the last one runs to the end. Audio before
// the first track (a hidden track one) belongs to no track.
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

// Frames (one 16-bit sample per channel) of a CD sector.
constexpr int64_t kSectorFrames = 588;

struct DiscTrack {
  int32_t position = 0;  // its place among the sheet's tracks, from 1 (N of SHEET|N)
  int32_t number = 0;    // of its TRACK line
  int64_t start = 0;     // first frame in the disc's stream
  int64_t end = 0;       // one past its last frame
  int32_t file = 0;      // the file its first frame is in
  int64_t Frames() const { return end - start; }
};

struct DiscFile {
  std::string path;
  int64_t start = 0;   // its first frame in the disc's stream
  int64_t frames = 0;
};

struct DiscLayout {
  std::vector<DiscFile> files;    // in disc order
  std::vector<DiscTrack> tracks;  // audio tracks, in disc order
  int64_t totalFrames = 0;        // every file's frames
  // Frames before the first track's start (a hidden track one).
  int64_t LeadFrames() const { return tracks.empty() ? totalFrames : tracks.front().start; }
};

// Where a track starts: a file of the rip and a frame in it.
struct TrackStart {
  int32_t position = 0;
  int32_t number = 0;
  int32_t file = 0;        // into the files given to BuildDiscLayout
  int64_t frame = 0;       // within that file
  // A data track ends the audio track before it and has no extent of its own.
  bool audio = true;
};

// Lays the files end to end and the tracks on them, in the order given
// (which must be disc order). "" on success; otherwise why not (a track that
// starts past the end of its file or before the previous track).
std::string BuildDiscLayout(const std::vector<DiscFile>& files, const std::vector<TrackStart>& starts,
                            DiscLayout* layout);

// One track per file, each the whole file (tracks already split).
std::string LayoutOfTrackFiles(const std::vector<DiscFile>& files, DiscLayout* layout);

}  // namespace ape
