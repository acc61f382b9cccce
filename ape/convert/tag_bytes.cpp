#include "ape/convert/tag_bytes.h"

#include <cstring>

#include "ape/convert/tag_mapping.h"

namespace ape {
namespace {
constexpr size_t kFieldAreaLimit = size_t{16} << 20;

void Put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutRecord(std::vector<uint8_t>* out, uint32_t size, uint32_t count, uint32_t flags) {
  const char magic[] = "APETAGEX";
  out->insert(out->end(), magic, magic + 8);
  Put32(out, 2000);
  Put32(out, size);
  Put32(out, count);
  Put32(out, flags);
  out->insert(out->end(), 8, 0);
}
}  // namespace

bool BuildTagBytes(const TagItems& items, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  if (items.empty()) return true;
  std::vector<uint8_t> fields;
  for (const TagItem& item : items) {
    if (!IsValidApeItemName(item.name)) {
      *error = "the tag item name '" + item.name + "' is not allowed";
      return false;
    }
    if (fields.size() + 9 + item.name.size() + item.value.size() > kFieldAreaLimit) {
      *error = "the tags are larger than an APE tag holds (16 MiB)";
      return false;
    }
    Put32(&fields, static_cast<uint32_t>(item.value.size()));
    Put32(&fields, item.flags & 7u);
    fields.insert(fields.end(), item.name.begin(), item.name.end());
    fields.push_back(0);
    fields.insert(fields.end(), item.value.begin(), item.value.end());
  }
  const auto size = static_cast<uint32_t>(fields.size() + 32);
  const auto count = static_cast<uint32_t>(items.size());
  PutRecord(bytes, size, count, 0xA0000000u);
  bytes->insert(bytes->end(), fields.begin(), fields.end());
  PutRecord(bytes, size, count, 0x80000000u);
  return true;
}

}  // namespace ape
