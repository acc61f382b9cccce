/*
 * Copies a parsed tag into a plain struct that no longer needs the tag or its file. The items come
 * from the ApeTag, the ID3v1 fields straight from the end of the file.
 */
#include "ape/api/tag_snapshot.h"

#include <cstring>
#include <new>

#include "ape/container/ape_tag.h"
#include "ape/container/file_io.h"
#include "ape/container/text_convert.h"

namespace ape::api {
namespace {

// An ID3v1 text field: as stored, up to its first zero byte.
void CopyField(char* to, const uint8_t* from, size_t length) {
  // A full field has no zero byte, so `to` needs length + 1 bytes for the one added here.
  size_t n = 0;
  while (n < length && from[n] != 0) ++n;
  std::memcpy(to, from, n);
  to[n] = 0;
}

bool ReadId3v1(FileIo* io, ape_id3v1* id3) {
  uint8_t raw[ApeTag::kId3v1Bytes] = {};
  uint32_t got = 0;
  // The reader is shared with the caller, so its position is put back whether or not the read
  // succeeds.
  const int64_t resumeAt = io->GetPosition();
  const bool read = io->Seek(-ApeTag::kId3v1Bytes, SeekOrigin::End) == 0 && io->Read(raw, sizeof raw, &got) == 0 &&
                    got == sizeof raw && std::memcmp(raw, "TAG", 3) == 0;
  if (resumeAt >= 0) io->Seek(resumeAt, SeekOrigin::Begin);
  if (!read) return false;
  CopyField(id3->title, raw + 3, 30);
  CopyField(id3->artist, raw + 33, 30);
  CopyField(id3->album, raw + 63, 30);
  CopyField(id3->year, raw + 93, 4);
  // ID3v1.1: a zero byte before the last byte of the comment makes that
  // byte the track number.
  const bool hasTrack = raw[125] == 0 && raw[126] != 0;
  // The comment starts at byte 97, so bytes 125 and 126 are its 29th and 30th, and a track number
  // leaves 28 for text.
  CopyField(id3->comment, raw + 97, hasTrack ? 28 : 30);
  id3->track = hasTrack ? raw[126] : 0;
  id3->genre = raw[127];
  return true;
}
}  // namespace

ape_tag* SnapshotTag(ApeTag& tag, FileIo* io) {
  // The caller owns the result; until it is returned, the catch below must delete it.
  auto* snapshot = new (std::nothrow) ape_tag;
  if (snapshot == nullptr) return nullptr;
  try {
    switch (tag.GetKind()) {
      case ApeTag::Kind::None: snapshot->kind = APE_TAG_NONE; break;
      case ApeTag::Kind::Id3v1: snapshot->kind = APE_TAG_ID3V1; break;
      case ApeTag::Kind::Ape1000: snapshot->kind = APE_TAG_APE1000; break;
      case ApeTag::Kind::Ape2000: snapshot->kind = APE_TAG_APE2000; break;
    }
    snapshot->complete = tag.IsComplete();
    for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
      const ApeTagField* field = tag.GetField(i);
      if (field == nullptr) continue;
      ape_tag::Item item;
      item.name = WideToUtf8(field->GetName()).get();
      const auto* value = reinterpret_cast<const uint8_t*>(field->GetValue());
      // Copied by size, so zero bytes inside a value survive.
      item.value.assign(value, value + field->GetValueSize());
      if (!field->IsText()) item.flags |= APE_ITEM_BINARY;
      if (field->IsReadOnly()) item.flags |= APE_ITEM_READ_ONLY;
      // The public flags tell only binary and read-only; the tag's own bits are kept beside them
      // for StoredItemFlags.
      item.storedFlags = static_cast<uint32_t>(field->GetFlags());
      snapshot->items.push_back(std::move(item));
    }
    // Without a reader, or when the read fails, hasId3v1 stays false even though the tag reports
    // an ID3v1 part.
    if (tag.HasId3Tag() && io != nullptr) snapshot->hasId3v1 = ReadId3v1(io, &snapshot->id3v1);
  } catch (const std::bad_alloc&) {
    delete snapshot;
    return nullptr;
  }
  return snapshot;
}

uint32_t StoredItemFlags(const ape_tag* tag, size_t index) {
  return tag != nullptr && index < tag->items.size() ? tag->items[index].storedFlags : 0;
}

}  // namespace ape::api
