#pragma once
// The tags of a file as the public API hands them out: a copy taken once,
// read-only, with names in UTF-8.
#include <cstdint>
#include <string>
#include <vector>

#include "ape/tag.h"

namespace ape {
class ApeTag;
class FileIo;
}  // namespace ape

struct ape_tag {
  struct Item {
    std::string name;
    std::vector<uint8_t> value;
    unsigned flags = 0;
    uint32_t storedFlags = 0;  // as the tag holds them (read-only bit, content type)
  };
  int kind = APE_TAG_NONE;
  bool complete = true;
  std::vector<Item> items;
  bool hasId3v1 = false;
  ape_id3v1 id3v1{};
};

namespace ape::api {

// A copy of `tag`'s items; the ID3v1 fields from the last 128 bytes of `io`.
ape_tag* SnapshotTag(ApeTag& tag, FileIo* io);

// The flags item `index` has in the tag itself (0 when there is no such item):
// for copying items on into another tag unchanged.
uint32_t StoredItemFlags(const ape_tag* tag, size_t index);

}  // namespace ape::api
