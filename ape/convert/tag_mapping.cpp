/*
 * Translates tags both ways between FLAC metadata and a flat list of APE items. Towards APE,
 * comments go through the name table into Append, which folds repeated names into one item; the
 * cue-sheet block and the pictures follow because they give way to an item that already has their
 * name. Towards FLAC, binary items become pictures, a cue sheet becomes a block or a comment, and
 * other items are cut at zero bytes into comments. Losses are reported as notes and do not stop
 * the conversion, so the notes pointer must be valid.
 */
#include "ape/convert/tag_mapping.h"

#include <array>
#include <cstring>

#include "ape/container/ape_tag_writer.h"
#include "ape/convert/cue_sheet_text.h"
#include "ape/convert/picture_info.h"

namespace ape {
namespace {
// One row serves both directions, so a name may appear only once per column: both lookups stop at
// the first match.
struct NamePair {
  const char* vorbis;
  const char* ape;
};
// Names that differ between the two sides; every other name is kept.
constexpr std::array<NamePair, 11> kNames = {{{"TITLE", "Title"},
                                              {"ARTIST", "Artist"},
                                              {"ALBUM", "Album"},
                                              {"ALBUMARTIST", "Album Artist"},
                                              {"DATE", "Year"},
                                              {"GENRE", "Genre"},
                                              {"COMMENT", "Comment"},
                                              {"COMPOSER", "Composer"},
                                              {"TRACKNUMBER", "Track"},
                                              {"DISCNUMBER", "Disc"},
                                              {"CUESHEET", "Cuesheet"}}};

// Picture types of FLAC (and ID3v2) and the item names that hold them.
constexpr std::array<const char*, 21> kPictureItems = {
    "Cover Art (Other)",          "Cover Art (Icon)",          "Cover Art (Other Icon)",
    "Cover Art (Front)",          "Cover Art (Back)",          "Cover Art (Leaflet)",
    "Cover Art (Media)",          "Cover Art (Lead Artist)",   "Cover Art (Artist)",
    "Cover Art (Conductor)",      "Cover Art (Band)",          "Cover Art (Composer)",
    "Cover Art (Lyricist)",       "Cover Art (Recording Location)", "Cover Art (During Recording)",
    "Cover Art (During Performance)", "Cover Art (Video Capture)", "Cover Art (Fish)",
    "Cover Art (Illustration)",   "Cover Art (Band Logotype)", "Cover Art (Publisher Logotype)"};

// Null means the name is not in the table and the caller keeps its own spelling. Case is ignored,
// so "title" also gives "Title".
const char* ApeNameOf(const std::string& vorbis) {
  for (const NamePair& pair : kNames) {
    if (SameTagName(vorbis, pair.vorbis)) return pair.ape;
  }
  return nullptr;
}

// The reverse lookup, "Year" giving "DATE". ApeToFlacTags also compares the result to recognise
// cue sheets and numbers, whatever case the item name is written in.
const char* VorbisNameOf(const std::string& ape) {
  for (const NamePair& pair : kNames) {
    if (SameTagName(ape, pair.ape)) return pair.vorbis;
  }
  return nullptr;
}

// The values of every comment named `name`, in order.
std::vector<std::string> ValuesOf(const FlacMetadata& flac, const char* name) {
  std::vector<std::string> values;
  for (const auto& [key, value] : flac.comments) {
    if (SameTagName(key, name)) values.push_back(value);
  }
  return values;
}

// Cuts at zero bytes and keeps empty parts. The result has at least one entry, even for an empty
// value, so a size of 1 means that the value holds no zero byte.
std::vector<std::string> SplitValues(const std::string& value) {
  std::vector<std::string> values;
  size_t at = 0;
  for (;;) {
    const size_t end = value.find('\0', at);
    values.push_back(value.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return values;
    // This may equal the size of the value when it ends in a zero byte; find and substr both
    // accept that position, and the last part comes out empty.
    at = end + 1;
  }
}

// The default file name of a picture without a description.
std::string DefaultPictureName(const std::string& mime) {
  const std::string extension = PictureExtension(mime);
  return extension.empty() ? "cover" : "cover." + extension;
}

bool IsVorbisName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second. '=' is refused because it ends the name in a Vorbis comment.
    if (c < 0x20 || c > 0x7D || c == '=') return false;
  }
  return true;
}

// Adds one comment under its APE name. The first comment of a name fixes the item's place and
// spelling; later ones are joined behind a zero byte, so ARTIST=A and artist=B become one item
// Artist with the three bytes A, zero, B.
void Append(TagItems* items, const std::string& name, const std::string& value, std::vector<std::string>* notes) {
  if (value.empty()) {
    notes->push_back("comment " + name + " left out: an APE item cannot be empty");
    return;
  }
  if (!IsValidApeItemName(name)) {
    notes->push_back("comment " + name + " left out: an APE item cannot have that name");
    return;
  }
  // The search uses the mapped name, so a comment called "Year" and one called "DATE" end up in
  // the same item.
  const int at = FindTagItem(*items, name);
  if (at < 0) {
    items->push_back({name, value, 0});
  } else {
    (*items)[static_cast<size_t>(at)].value += '\0' + value;
  }
}
}  // namespace

// Gives the index of the first match, ignoring case, or -1. An index stays usable when items is
// appended to, where a pointer might not.
int FindTagItem(const TagItems& items, const std::string& name) {
  for (size_t i = 0; i < items.size(); ++i) {
    if (SameTagName(items[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

// Folds only A to Z and does not depend on the locale; the bytes of non-ASCII UTF-8 letters must
// match exactly.
bool SameTagName(const std::string& a, const std::string& b) {
  // Equal sizes also keep b[i] in range in the loop below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool IsValidApeItemName(const std::string& name) { return TagItemNameProblem(name) == nullptr; }

TagItems FlacToApeTags(const FlacMetadata& flac, int32_t sampleRate, const std::string& sheetAudioName,
                       std::vector<std::string>* notes) {
  TagItems items;
  // A number and its total merge only when that can be undone: one number
  // without a slash and one total.
  auto merged = [&flac](const char* number, const char* total) {
    const std::vector<std::string> numbers = ValuesOf(flac, number);
    const std::vector<std::string> totals = ValuesOf(flac, total);
    // Only the number is searched for a slash, because the way back cuts at the first one: "3" and
    // "1/2" make "3/1/2", which splits into "3" and "1/2" again.
    return numbers.size() == 1 && totals.size() == 1 && numbers[0].find('/') == std::string::npos;
  };
  // Both decisions are made before the loop because a total may stand before its number among the
  // comments.
  const bool trackMerged = merged("TRACKNUMBER", "TRACKTOTAL");
  const bool discMerged = merged("DISCNUMBER", "DISCTOTAL");
  for (const auto& [key, value] : flac.comments) {
    // A merged total gets no item of its own; it travels behind the number.
    if ((trackMerged && SameTagName(key, "TRACKTOTAL")) || (discMerged && SameTagName(key, "DISCTOTAL"))) continue;
    const char* apeName = ApeNameOf(key);
    std::string text = value;
    // Index 0 exists because trackMerged means exactly one total. An empty number with total "12"
    // becomes "/12", which is not empty and so passes Append.
    if (trackMerged && SameTagName(key, "TRACKNUMBER")) text += "/" + ValuesOf(flac, "TRACKTOTAL")[0];
    if (discMerged && SameTagName(key, "DISCNUMBER")) text += "/" + ValuesOf(flac, "DISCTOTAL")[0];
    Append(&items, apeName != nullptr ? apeName : key, text, notes);
  }
  // This must come after the comments: a CUESHEET comment that made it into items takes precedence
  // over the block.
  if (flac.cueSheet && FindTagItem(items, "Cuesheet") < 0) {
    std::optional<std::string> sheet = CueSheetBlockToText(*flac.cueSheet, sampleRate, sheetAudioName);
    if (sheet) {
      items.push_back({"Cuesheet", *sheet, 0});
    } else {
      notes->push_back("cue-sheet block left out: its positions do not fall on CD frames");
    }
  }
  for (const FlacPicture& picture : flac.pictures) {
    // The type comes from the file and is used as an index below; the table covers 0 to 20.
    if (picture.type >= kPictureItems.size()) {
      notes->push_back("picture of type " + std::to_string(picture.type) + " left out");
      continue;
    }
    const char* name = kPictureItems[picture.type];
    // The item name is the only place where the picture type is kept, so there is room for one
    // picture per type. The first wins, and a comment with the same name also blocks it.
    if (FindTagItem(items, name) >= 0) {
      notes->push_back(std::string("a second picture for ") + name + " left out");
      continue;
    }
    // A description with a zero byte cannot serve as the file name: the way back cuts at the first
    // zero, and the rest of the description would land in the image data.
    const std::string fileName = picture.description.empty() || picture.description.find('\0') != std::string::npos
                                     ? DefaultPictureName(picture.mime)
                                     : picture.description;
    items.push_back({name, fileName + '\0' + picture.data, TagItem::kBinary});
  }
  return items;
}

FlacMetadata ApeToFlacTags(const TagItems& items, int32_t sampleRate, uint64_t totalSamples,
                           std::vector<std::string>* notes) {
  FlacMetadata flac;
  for (const TagItem& item : items) {
    const char* vorbis = VorbisNameOf(item.name);
    if (item.IsBinary()) {
      uint32_t type = 0;
      while (type < kPictureItems.size() && !SameTagName(item.name, kPictureItems[type])) ++type;
      const size_t split = item.value.find('\0');
      // Reaching the table's size means that no picture name matched. Without a zero byte there is
      // no boundary between file name and image.
      if (type == kPictureItems.size() || split == std::string::npos) {
        notes->push_back("binary item " + item.name + " left out: FLAC holds only pictures");
        continue;
      }
      FlacPicture picture;
      picture.type = type;
      picture.data = item.value.substr(split + 1);
      // The item stores just a file name and the image, so MIME type, dimensions and colours are
      // read from the image bytes.
      const PictureInfo info = ReadPictureInfo(picture.data);
      picture.mime = info.mime;
      picture.width = info.width;
      picture.height = info.height;
      picture.depth = info.depth;
      picture.colors = info.colors;
      const std::string fileName = item.value.substr(0, split);
      // The default name is what FlacToApeTags writes for an empty description, so it turns back
      // into an empty one.
      if (fileName != DefaultPictureName(info.mime)) picture.description = fileName;
      flac.pictures.push_back(std::move(picture));
      continue;
    }
    if (vorbis != nullptr && std::strcmp(vorbis, "CUESHEET") == 0) {
      std::string audioName;
      std::optional<FlacCueSheet> block = CueSheetTextToBlock(item.value, sampleRate, totalSamples, &audioName);
      // The block is taken only if writing it out reproduces the item byte for byte. The audio
      // name found in the sheet is passed back in, because the writer takes it as a separate
      // argument.
      if (block && CueSheetBlockToText(*block, sampleRate, audioName) == item.value) {
        flac.cueSheet = std::move(block);
        flac.cueSheetText = item.value;
      } else {
        flac.comments.emplace_back("CUESHEET", item.value);
      }
      continue;
    }
    const std::string name = vorbis != nullptr ? vorbis : item.name;
    if (!IsVorbisName(name)) {
      notes->push_back("item " + item.name + " left out: a Vorbis comment cannot have that name");
      continue;
    }
    const std::vector<std::string> values = SplitValues(item.value);
    const bool number = vorbis != nullptr && (std::strcmp(vorbis, "TRACKNUMBER") == 0 ||
                                              std::strcmp(vorbis, "DISCNUMBER") == 0);
    // With several values the slash is left alone and each value becomes its own comment. A single
    // "3/12" gives slash 1, hence "3" and "12".
    const size_t slash = values.size() == 1 ? values[0].find('/') : std::string::npos;
    if (number && slash != std::string::npos) {
      flac.comments.emplace_back(name, values[0].substr(0, slash));
      flac.comments.emplace_back(std::strcmp(vorbis, "TRACKNUMBER") == 0 ? "TRACKTOTAL" : "DISCTOTAL",
                                 values[0].substr(slash + 1));
      continue;
    }
    for (const std::string& value : values) flac.comments.emplace_back(name, value);
  }
  return flac;
}

}  // namespace ape
