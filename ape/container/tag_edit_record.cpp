/*
 * Packs the record of a tag edit into 64 bytes and finds it again in a file whose edit was cut
 * short. Both finders read the 64 bytes at the place their case calls for, have them decoded and
 * checked, and then compare the places named in the record with the real file size. The new tag
 * area is hashed in full before it is believed. They move the position of the FileIo and do not
 * put it back.
 */
#include "ape/container/tag_edit_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ape/container/ape_tag.h"

namespace ape {
namespace {
constexpr char kMark[8] = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'D'};
constexpr uint32_t kFormat = 1;
// The largest tag area the editor writes: an APE tag with header and
// footer and the largest field area, then an ID3v1 tag.
constexpr int64_t kMaxNewBytes = ApeTag::kMaxFieldAreaBytes + 2 * ApeTag::kFooterBytes + ApeTag::kId3v1Bytes;
constexpr int64_t kRecord = static_cast<int64_t>(kTagEditRecordBytes);

// Lowest byte first whatever the machine, so records can be read on another one.
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t Get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

bool ReadAt(FileIo* io, int64_t offset, void* data, uint32_t bytes) {
  if (offset < 0) return false;
  uint32_t got = 0;
  // A short read counts as a failure here, although Read itself may report success at the end of
  // the file.
  return io->Seek(offset, SeekOrigin::Begin) == 0 && io->Read(data, bytes, &got) == 0 && got == bytes;
}

bool ReadRecord(FileIo* io, int64_t offset, TagEditRecord* record) {
  uint8_t bytes[kTagEditRecordBytes];
  return ReadAt(io, offset, bytes, sizeof bytes) && DecodeTagEditRecord(bytes, record);
}

// Whether the copy of the new tag area is there whole.
bool NewAreaIsWhole(FileIo* io, const TagEditRecord& record) {
  std::vector<uint8_t> chunk(65536);
  uint64_t hash = kTagEditHashStart;
  for (int64_t done = 0; done < record.newBytes;) {
    const auto n = static_cast<uint32_t>(std::min<int64_t>(record.newBytes - done, static_cast<int64_t>(chunk.size())));
    if (!ReadAt(io, record.newStart + done, chunk.data(), n)) return false;
    // The hash is carried from chunk to chunk, so the result equals one hash over the whole area.
    hash = TagEditHash(chunk.data(), n, hash);
    done += n;
  }
  return hash == record.newHash;
}
}  // namespace

uint64_t TagEditHash(const void* bytes, size_t size, uint64_t hash) {
  const auto* p = static_cast<const uint8_t*>(bytes);
  for (size_t i = 0; i < size; ++i) {
    hash ^= p[i];
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void EncodeTagEditRecord(const TagEditRecord& record, uint8_t out[kTagEditRecordBytes]) {
  // Clears the bytes no field fills: decoding reads the format as 64 bits, so bytes 9 to 15 must
  // be 0.
  std::memset(out, 0, kTagEditRecordBytes);
  std::memcpy(out, kMark, sizeof kMark);
  out[8] = static_cast<uint8_t>(kFormat);
  Put64(out + 16, static_cast<uint64_t>(record.audioEnd));
  Put64(out + 24, static_cast<uint64_t>(record.oldEnd));
  Put64(out + 32, static_cast<uint64_t>(record.newStart));
  Put64(out + 40, static_cast<uint64_t>(record.newBytes));
  Put64(out + 48, record.newHash);
  // Must come last, as it covers the 56 bytes before it.
  Put64(out + 56, TagEditHash(out, 56));
}

bool DecodeTagEditRecord(const uint8_t in[kTagEditRecordBytes], TagEditRecord* record) {
  if (std::memcmp(in, kMark, sizeof kMark) != 0 || Get64(in + 8) != kFormat) return false;
  if (Get64(in + 56) != TagEditHash(in, 56)) return false;
  TagEditRecord r;
  r.audioEnd = static_cast<int64_t>(Get64(in + 16));
  r.oldEnd = static_cast<int64_t>(Get64(in + 24));
  r.newStart = static_cast<int64_t>(Get64(in + 32));
  r.newBytes = static_cast<int64_t>(Get64(in + 40));
  r.newHash = Get64(in + 48);
  // No file comes near this; below it, the sums of places and sizes here
  // cannot overflow.
  constexpr int64_t kLimit = int64_t{1} << 62;
  if (r.audioEnd < 0 || r.oldEnd < r.audioEnd || r.newStart > kLimit || r.newBytes < 1 || r.newBytes > kMaxNewBytes) {
    return false;
  }
  // The record copy ends where the new tag starts and must clear both the old tag and the new
  // tag's final place. With audioEnd 1000, oldEnd 1100 and newBytes 300, newStart must be at least
  // 1000 + 300 + 64 = 1364.
  if (r.oldEnd > r.newStart - kRecord || r.audioEnd + r.newBytes > r.newStart - kRecord) return false;
  *record = r;
  return true;
}

bool FindTagEditRecordAtEnd(FileIo* io, int64_t fileSize, TagEditRemains* remains) {
  TagEditRecord record;
  if (fileSize < kRecord || !ReadRecord(io, fileSize - kRecord, &record)) return false;
  // The last record directly follows the new area: newStart 1364 and newBytes 300 put it at 1664,
  // in a file of 1728 bytes.
  if (record.newStart + record.newBytes != fileSize - kRecord) return false;
  remains->audioEnd = record.audioEnd;
  // In that example the tag ends at 1664 if the new area is whole, else at the old end, 1100.
  remains->tagEnd = NewAreaIsWhole(io, record) ? record.newStart + record.newBytes : record.oldEnd;
  return true;
}

bool FindTagEditRecordBeforeTag(FileIo* io, int64_t fileSize, int64_t tagBytes, int64_t* audioEnd) {
  const int64_t tagStart = fileSize - tagBytes;
  TagEditRecord record;
  if (tagBytes <= 0 || tagStart < kRecord || !ReadRecord(io, tagStart - kRecord, &record)) return false;
  // Start, length and hash must all match, so a record left before some other tag does not move
  // the end of the audio.
  if (record.newStart != tagStart || record.newBytes != tagBytes || !NewAreaIsWhole(io, record)) return false;
  *audioEnd = record.audioEnd;
  return true;
}

}  // namespace ape
