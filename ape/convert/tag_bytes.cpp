/*
 * Turns tag items into the bytes of an APE tag by checking each one, storing it in an ApeTag and
 * serialising that through BuildApeTag. The first item that fails ends the work with a reason; an
 * empty list succeeds with no bytes.
 */
#include "ape/convert/tag_bytes.h"

#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/text_convert.h"

namespace ape {

bool BuildTagBytes(const TagItems& items, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  if (items.empty()) return true;
  // The items go through the tag reader's own table, as every tag this
  // system writes does.
  MemoryFileIo empty;
  ApeTag tag(&empty);
  for (const TagItem& item : items) {
    if (const char* problem = TagItemNameProblem(item.name); problem != nullptr) {
      *error = "the tag item name '" + item.name + "' cannot be stored: " + problem;
      return false;
    }
    // Checked for each value before its size is narrowed to int32_t for StoreField.
    if (item.value.size() > static_cast<size_t>(kMaxTagFieldAreaBytes)) {
      *error = "the tag would be larger than 16 MiB, more than readers accept";
      return false;
    }
    if (tag.StoreField(Utf8ToWide(item.name.c_str()).get(), item.value.data(), static_cast<int32_t>(item.value.size()),
                       static_cast<int32_t>(item.flags)) != 0) {
      *error = "more than " + std::to_string(ApeTag::kMaxFields) + " tag items";
      return false;
    }
  }
  return BuildApeTag(tag, bytes, error);
}

}  // namespace ape
