/*
 * Copies tag fields into TagItems from either an ApeTag or the C API's ape_tag. ReadTrailingTag
 * wraps raw bytes in memory and takes the ApeTag path.
 */
#include "ape/convert/tag_read.h"

#include "ape/api/tag_snapshot.h"
#include "ape/container/ape_tag.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/text_convert.h"

namespace ape {

TagItems ItemsOfTag(ApeTag& tag) {
  TagItems items;
  for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
    const ApeTagField* field = tag.GetField(i);
    if (field == nullptr) continue;
    TagItem item;
    item.name = WideToUtf8(field->GetName()).get();
    // Passing the size keeps any zero bytes inside a value.
    item.value.assign(field->GetValue(), static_cast<size_t>(field->GetValueSize()));
    item.flags = static_cast<uint32_t>(field->GetFlags());
    items.push_back(std::move(item));
  }
  return items;
}

TagItems ItemsOfTag(const ape_tag* tag) {
  TagItems items;
  const size_t count = ape_tag_count(tag);
  for (size_t i = 0; i < count; ++i) {
    ape_tag_item from;
    // An item that cannot be fetched is left out; the rest still follow.
    if (ape_tag_get(tag, i, &from) != APE_OK) continue;
    TagItem item;
    item.name = from.name;
    item.value.assign(static_cast<const char*>(from.value), from.value_size);
    item.flags = api::StoredItemFlags(tag, i);
    items.push_back(std::move(item));
  }
  return items;
}

TagItems ReadTrailingTag(std::vector<uint8_t> bytes) {
  MemoryFileIo io(std::move(bytes));
  // The tag is given io's address, so io is declared first and destroyed last.
  ApeTag tag(&io);
  return ItemsOfTag(tag);
}

}  // namespace ape
