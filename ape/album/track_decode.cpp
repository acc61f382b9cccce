#include "ape/album/track_decode.h"

#include <string>

#include "ape/album/album.h"
#include "ape/album/track_tags.h"
#include "ape/output/output_file.h"
#include "cue/cue_track.h"
#include "cue/track_address.h"

namespace ape {

JobResult DecodeAlbumTrack(const char* address, const char* output, TrackFormat format, const DecodeOptions& options,
                           const ProgressFn& progress) {
  const cue::TrackAddress parsed = cue::ParseTrackAddress(address);
  const std::string& sheet = parsed.file;
  const int32_t position = parsed.hasTrack ? parsed.track : 0;
  // The sheet is checked against the output before it is read, its image
  // once the sheet has named it.
  std::string why = CheckOutputTarget(output, OutputPolicy{options.force, false}, {sheet});
  if (!why.empty()) return JobError(why);
  TrackAudioOptions part;
  part.skip = options.skip;
  part.until = options.until;
  std::unique_ptr<TrackAudio> audio = OpenTrackAudio(sheet, position, part, &why);
  if (!audio) {
    // A reason that a line of the sheet is to blame for names the line.
    if (why.empty()) why = "cannot open the track";
    return JobError(cue::CueReasonNamesLine(sheet, why) ? why : std::string(address) + ": " + why);
  }
  TrackOutputOptions out;
  out.format = format;
  out.force = options.force;
  out.wavInfo = false;
  if (format == TrackFormat::Flac && position > 0) {
    Album album;
    if (LoadAlbum(sheet, &album, &why)) {
      if (const AlbumTrack* track = album.AtPosition(position)) out.tags = TrackTagItems(album, *track);
    }
  }
  return WriteTrackAudio(audio.get(), output, out, progress);
}

}  // namespace ape
