/*
 * Builds the tags of one track in two shapes: name and value pairs for an APE tag, and chunk id
 * and text pairs for a WAV header. Both take the artist from the same helper, so the two formats
 * agree on it. The APE list is filtered here, while the INFO list keeps its empty texts, which
 * WavHeaderWithInfo skips.
 */
#include "ape/split/track_tags.h"

#include "ape/container/ape_tag_writer.h"

namespace ape {
namespace {
std::string TrackText(const AlbumTrack& track, int32_t audioTracks) {
  return std::to_string(track.number) + "/" + std::to_string(audioTracks);
}
// The result refers into `album` or `track`, so neither may go away before the caller has copied
// it.
const std::string& ArtistOf(const Album& album, const AlbumTrack& track) {
  return track.performer.empty() ? album.performer : track.performer;
}
}  // namespace

std::vector<std::pair<std::string, std::string>> TrackTagItems(const Album& album, const AlbumTrack& track,
                                                               int32_t audioTracks) {
  const std::vector<std::pair<std::string, std::string>> all = {
      {TagItemName::kTitle, track.title},
      {TagItemName::kArtist, ArtistOf(album, track)},
      {TagItemName::kAlbum, album.title},
      {TagItemName::kAlbumArtist, album.performer},
      {TagItemName::kTrack, TrackText(track, audioTracks)},
      {TagItemName::kYear, album.date},
      {TagItemName::kGenre, album.genre},
      {TagItemName::kComment, album.comment},
  };
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : all) {
    if (!item.second.empty()) items.push_back(item);
  }
  return items;
}

WavInfoTexts TrackInfoTexts(const Album& album, const AlbumTrack& track, int32_t audioTracks) {
  return {{"INAM", track.title},  {"IART", ArtistOf(album, track)},
          {"IPRD", album.title},  {"ITRK", std::to_string(track.number)},
          {"ICRD", album.date},   {"IGNR", album.genre},
          {"ICMT", album.comment}};
}

}  // namespace ape
