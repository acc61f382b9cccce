#pragma once
// apetool split's work: one file per audio track of a CUE sheet (beside its
// album image in any format apetool reads, or in an APE file's Cuesheet
// item), holding exactly the track's blocks, named from a template and
// tagged from the sheet.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ape/album/track_output.h"
#include "ape/codec/job_result.h"
#include "ape/split/track_name.h"

namespace ape {

struct SplitOptions {
  std::string outputDir;  // "" : the sheet's folder
  TrackFormat format = TrackFormat::Ape;
  std::string nameTemplate = kDefaultTrackNameTemplate;
  int32_t level = 0;      // APE output: 0 keeps an APE image's level (2000 for other images)
  int32_t threads = 1;    // tracks written at once; the files are the same for any count
  bool force = false;     // existing outputs are replaced
  // When the first track's INDEX 01 lies after the start of its file, the
  // audio before it is written as track 00 and the first track starts at
  // its INDEX 01 (without: the first track holds it, as when played).
  bool hiddenTrack = false;
  // Each track's tag gets its ReplayGain items (track gain and peak, and
  // the album's over all the tracks written), measured before any is
  // written; APE and FLAC outputs only.
  bool gain = false;
};

struct SplitTrackReport {
  int32_t position = 0;  // in the sheet
  int32_t number = 0;    // of its TRACK line (0 for the hidden track)
  bool hidden = false;   // the audio before the first track's INDEX 01
  std::string output;    // the file written (or refused)
  JobResult result;      // audioBlocks and sampleRate filled on success
};

// Reads the sheet and plans every output; refuses before anything is
// written when a template, an existing output (without force), two tracks
// sharing a name, or a track that cannot be opened or holds no audio (a
// sheet that does not fit its audio) say so. Then makes the folders the
// template names and writes the tracks, `threads` at a time, and calls
// `report` on the calling thread once per track in sheet order. Each file
// appears only complete; a track that fails leaves no file. The result is
// the worst of the tracks' (or the refusal). With `gain` the tracks are
// read once more first, to measure them.
JobResult SplitAlbum(const std::string& sheet, const SplitOptions& options,
                     const std::function<void(const SplitTrackReport&)>& report);

}  // namespace ape
