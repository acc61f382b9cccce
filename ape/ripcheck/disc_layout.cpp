/*
 * Lays files end to end on one line of frames and turns track starts within files into tracks with
 * absolute bounds. LayoutOfTrackFiles makes one start per file and hands them to BuildDiscLayout,
 * which does the placing and checking. Both return "" on success or a reason, in which case the
 * layout may be partly filled.
 */
#include "ape/ripcheck/disc_layout.h"

namespace ape {

std::string BuildDiscLayout(const std::vector<DiscFile>& files, const std::vector<TrackStart>& starts,
                            DiscLayout* layout) {
  *layout = DiscLayout();
  int64_t at = 0;
  for (const DiscFile& file : files) {
    DiscFile placed = file;
    placed.start = at;
    at += file.frames;
    layout->files.push_back(placed);
  }
  layout->totalFrames = at;
  for (const TrackStart& s : starts) {
    if (s.file < 0 || static_cast<size_t>(s.file) >= files.size()) return "track " + std::to_string(s.number) + " has no file";
    const DiscFile& file = layout->files[static_cast<size_t>(s.file)];
    if (s.frame < 0 || s.frame >= file.frames) {
      return "track " + std::to_string(s.number) + " starts at frame " + std::to_string(s.frame) + ", past the end of " +
             file.path + " (" + std::to_string(file.frames) + " frames)";
    }
    // An end of -1 marks a track still open. The next start closes it even if it is not audio, and
    // only then are non-audio entries skipped. Equal starts are refused, as the earlier track
    // would be empty.
    if (!layout->tracks.empty() && layout->tracks.back().end < 0) {
      if (file.start + s.frame <= layout->tracks.back().start) {
        return "track " + std::to_string(s.number) + " starts before the end of track " +
               std::to_string(layout->tracks.back().number);
      }
      layout->tracks.back().end = file.start + s.frame;
    }
    if (!s.audio) continue;
    DiscTrack track;
    track.end = -1;
    track.position = s.position;
    track.number = s.number;
    track.file = s.file;
    track.start = file.start + s.frame;
    // Matters after a non-audio entry: if one closed the last track at frame 5000, an audio track
    // starting at 4000 is refused.
    if (!layout->tracks.empty() && track.start < layout->tracks.back().end) {
      return "track " + std::to_string(s.number) + " starts before the end of track " +
             std::to_string(layout->tracks.back().number);
    }
    layout->tracks.push_back(track);
  }
  // Only a track that is still open runs to the end of the last file.
  if (!layout->tracks.empty() && layout->tracks.back().end < 0) layout->tracks.back().end = layout->totalFrames;
  return "";
}

std::string LayoutOfTrackFiles(const std::vector<DiscFile>& files, DiscLayout* layout) {
  std::vector<TrackStart> starts;
  for (size_t i = 0; i < files.size(); ++i) {
    TrackStart s;
    s.position = s.number = static_cast<int32_t>(i + 1);
    s.file = static_cast<int32_t>(i);
    starts.push_back(s);
  }
  return BuildDiscLayout(files, starts, layout);
}

}  // namespace ape
