/*
 * Turns an album's sheet fields and one track's into an ordered list of tag items, in which the
 * track's performer falls back to the disc's and fields without text are dropped.
 */
#include "ape/album/track_tags.h"

#include "ape/container/ape_tag_writer.h"

namespace ape {

std::vector<std::pair<std::string, std::string>> TrackTagItems(const Album& album, const AlbumTrack& track) {
  const std::vector<std::pair<std::string, std::string>> all = {
      {TagItemName::kTitle, track.title},
      {TagItemName::kArtist, track.performer.empty() ? album.performer : track.performer},
      {TagItemName::kAlbum, album.title},
      {TagItemName::kAlbumArtist, album.performer},
      {TagItemName::kTrack, std::to_string(track.number) + "/" + std::to_string(album.TrackTotal())},
      {TagItemName::kYear, album.date},
      {TagItemName::kGenre, album.genre},
      {TagItemName::kComment, album.comment},
      {TagItemName::kIsrc, track.isrc},
  };
  std::vector<std::pair<std::string, std::string>> items;
  for (const auto& item : all) {
    // Track always passes, since its text holds at least the slash: track 3 of 12 gives "3/12".
    if (!item.second.empty()) items.push_back(item);
  }
  return items;
}

}  // namespace ape
