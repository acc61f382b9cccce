#pragma once
// The record an interrupted tag edit leaves behind. The editor never
// overwrites the tag a reader finds until a whole copy of the new one sits
// beyond it, so its steps are:
//
//   1. the record is written past the end of the file (the file now ends
//      in it: the old tag counts, the new one is not yet written whole);
//   2. zeros, a copy of the record and the new tag fill the gap before it;
//   3. the file is cut before the last record (it ends in the new tag, the
//      record copy right before that tag says where the audio ends);
//   4. the new tag is copied to where the audio ends and the file is cut
//      after it.
//
// A reader that meets either record reads the tag it names and counts
// every byte from the end of the audio as tag bytes, so the audio's end
// and the tag are right at every moment; the next edit rewrites the area.
#include <cstddef>
#include <cstdint>

#include "ape/container/file_io.h"

namespace ape {

constexpr size_t kTagEditRecordBytes = 64;

struct TagEditRecord {
  int64_t audioEnd = 0;  // where the audio ends: the tag area starts here
  int64_t oldEnd = 0;    // the file as it was ends in the old tag here
  int64_t newStart = 0;  // the new tag area's copy: [newStart, newStart + newBytes)
  int64_t newBytes = 0;
  uint64_t newHash = 0;  // of the new tag area, to tell it written whole
};

// FNV-1a over bytes, continuing from `hash`.
constexpr uint64_t kTagEditHashStart = 0xcbf29ce484222325ull;
uint64_t TagEditHash(const void* bytes, size_t size, uint64_t hash = kTagEditHashStart);

void EncodeTagEditRecord(const TagEditRecord& record, uint8_t out[kTagEditRecordBytes]);
// False unless the bytes are a record (its mark and its own hash) whose
// places are in order: audio end <= old end <= the record copy, and the
// record copy lies past where the new tag will end up.
bool DecodeTagEditRecord(const uint8_t in[kTagEditRecordBytes], TagEditRecord* record);

// Where the tag of a file that ends in the remains of an interrupted edit
// is read from.
struct TagEditRemains {
  int64_t audioEnd = 0;  // every byte from here to the end belongs to the tag
  int64_t tagEnd = 0;    // the tag to read ends here (read as if the file ended here)
};

// Step 1 or 2 stopped: the file ends in the record. The tag ends where the
// copy of the new one ends when that copy is whole, else where the old one
// ended.
bool FindTagEditRecordAtEnd(FileIo* io, int64_t fileSize, TagEditRemains* remains);

// Step 3 or 4 stopped: the file ends in the new tag (`tagBytes` of it, as
// read) and the record copy before it describes exactly that tag.
bool FindTagEditRecordBeforeTag(FileIo* io, int64_t fileSize, int64_t tagBytes, int64_t* audioEnd);

}  // namespace ape
