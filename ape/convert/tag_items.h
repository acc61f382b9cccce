#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ape {

// One item of an APE tag as it is stored: an ASCII name, the value bytes
// (UTF-8 text, several values separated by zero bytes, or binary data) and
// the item flags (bit 0 read-only, bits 1-2 the content type, 1 binary).
struct TagItem {
  std::string name;
  std::string value;
  uint32_t flags = 0;

  static constexpr uint32_t kReadOnly = 1;
  static constexpr uint32_t kBinary = 1u << 1;
  bool IsBinary() const { return ((flags >> 1) & 3u) == 1u; }
  bool operator==(const TagItem&) const = default;
};
using TagItems = std::vector<TagItem>;

// Index of the item whose name equals `name` with ASCII case folded, or -1.
int FindTagItem(const TagItems& items, const std::string& name);

// Equality with ASCII letters compared case-insensitively.
bool SameTagName(const std::string& a, const std::string& b);

}  // namespace ape
