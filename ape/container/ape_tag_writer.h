#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ape/container/ape_tag.h"
#include "ape/container/wide_char.h"

namespace ape {

// Item flags beside ApeTagField::ReadOnly: the content type in bits 1-2.
namespace TagItemType {
constexpr int32_t Text = 0;
constexpr int32_t Binary = 2;
constexpr int32_t Locator = 4;
constexpr int32_t Mask = 6;
}  // namespace TagItemType

// Item names as the common tools write them.
namespace TagItemName {
inline constexpr char kTitle[] = "Title";
inline constexpr char kArtist[] = "Artist";
inline constexpr char kAlbum[] = "Album";
inline constexpr char kAlbumArtist[] = "Album Artist";
inline constexpr char kYear[] = "Year";
inline constexpr char kTrack[] = "Track";  // "n" or "n/total"
inline constexpr char kDisc[] = "Disc";
inline constexpr char kGenre[] = "Genre";
inline constexpr char kComment[] = "Comment";
inline constexpr char kComposer[] = "Composer";
inline constexpr char kIsrc[] = "ISRC";
inline constexpr char kCuesheet[] = "Cuesheet";
inline constexpr char kCoverArtFront[] = "Cover Art (Front)";
}  // namespace TagItemName

// Why `name` (UTF-8) cannot name a new item, or nullptr when it can: 2 to
// 255 characters from space to tilde, and none of the names that mark other
// tags ("ID3", "TAG", "OggS", "MP+", in any case).
const char* TagItemNameProblem(const std::string& name);

// The largest field area a tag may have: readers refuse larger ones.
constexpr int64_t kMaxTagFieldAreaBytes = ApeTag::kMaxFieldAreaBytes;

// An APE tag of version 2000 with header and footer holding the fields of
// `tag` in their order, each with its flags (read-only and content type;
// other bits are cleared). A tag without fields is no bytes at all. False
// with the reason in *error for a field name a reader would refuse (empty,
// or characters outside space to tilde) or a tag larger than readers accept.
bool BuildApeTag(ApeTag& tag, std::vector<uint8_t>* bytes, std::string* error);

// Several text values as one item's value: joined by zero bytes.
std::vector<uint8_t> JoinTextValues(const std::vector<std::string>& values);
// The values of a text item (one when it holds no zero byte).
std::vector<std::string> SplitTextValues(const char* value, size_t size);

// The value of a binary item by the cover-art convention: the file name
// (no folders), a zero byte, the data.
std::vector<uint8_t> BinaryItemValue(const std::string& fileName, const std::vector<uint8_t>& data);
// Splits such a value: the file name and where the data starts. A value
// without a zero byte among its first 256 bytes has no name; all of it is
// data.
struct BinaryItemParts {
  std::string fileName;
  size_t dataOffset = 0;
};
BinaryItemParts SplitBinaryItem(const char* value, size_t size);

}  // namespace ape
