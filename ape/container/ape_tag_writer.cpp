/*
 * Serializes the fields of a tag into the bytes stored at the end of a file, and packs and unpacks
 * the two kinds of compound item value. BuildApeTag checks and appends each field to a separate
 * area, then places that area between a header and a footer record that carry the same size and
 * count. The join and split functions work on single values and share no state with it. An item is
 * stored as value size, flags, name, a zero byte and the value.
 */
#include "ape/container/ape_tag_writer.h"

#include <cstring>

#include "ape/container/text_convert.h"

namespace ape {
namespace {
constexpr int32_t kTagVersion = 2000;
constexpr int32_t kItemFlagsKept = ApeTagField::ReadOnly | TagItemType::Mask;
// A file name stored before binary data is at most this long.
constexpr size_t kMaxBinaryNameBytes = 256;

// Least significant byte first, whatever the host's byte order: 2000 (0x7D0) becomes D0 07 00 00.
void PutLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutRecord(std::vector<uint8_t>& out, uint32_t size, uint32_t items, bool isHeader) {
  const char magic[] = "APETAGEX";
  // Copies exactly 8 characters, leaving out the literal's terminating zero.
  out.insert(out.end(), magic, magic + 8);
  PutLe32(out, kTagVersion);
  PutLe32(out, size);
  PutLe32(out, items);
  PutLe32(out, static_cast<uint32_t>(ApeTag::kTagHasHeader) | (isHeader ? ApeTag::kRecordIsHeader : 0));
  out.insert(out.end(), 8, 0);
}

// The name as the tag stores it: the ASCII characters a reader accepts.
bool NameBytes(const WideChar* name, std::string* out) {
  out->clear();
  for (const WideChar* p = name; *p != 0; ++p) {
    if (*p < 0x20 || *p > 0x7E) return false;
    out->push_back(static_cast<char>(*p));
  }
  return !out->empty();
}

bool SameAscii(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}
}  // namespace

const char* TagItemNameProblem(const std::string& name) {
  if (name.size() < 2) return "an item name has at least 2 characters";
  if (name.size() > 255) return "an item name has at most 255 characters";
  for (const char c : name) {
    // Bytes from 0x80 up fail either way: they are negative where char is signed and above 0x7E
    // where it is not.
    if (c < 0x20 || c > 0x7E) return "an item name holds only ASCII letters, digits, spaces and punctuation";
  }
  for (const char* reserved : {"ID3", "TAG", "OggS", "MP+"}) {
    if (SameAscii(name, reserved)) return "ID3, TAG, OggS and MP+ are reserved names";
  }
  return nullptr;
}

bool BuildApeTag(ApeTag& tag, std::vector<uint8_t>* bytes, std::string* error) {
  bytes->clear();
  const int32_t count = tag.GetFieldCount();
  if (count == 0) return true;
  // Items collect here rather than in *bytes, so a refused field leaves the caller's vector empty
  // instead of half filled.
  std::vector<uint8_t> area;
  std::string name;
  for (int32_t i = 0; i < count; ++i) {
    const ApeTagField* field = tag.GetField(i);
    if (!NameBytes(field->GetName(), &name)) {
      *error = "the item name '" + std::string(WideToUtf8(field->GetName()).get()) +
               "' cannot be stored (ASCII letters, digits, spaces and punctuation only)";
      return false;
    }
    const auto valueSize = static_cast<size_t>(field->GetValueSize());
    // Tested before anything is appended. The 8 covers the size and flags words, the 1 the zero
    // ending the name: "Title" with a 3-byte value takes 8 + 5 + 1 + 3 = 17 bytes.
    if (area.size() + 8 + name.size() + 1 + valueSize > static_cast<size_t>(kMaxTagFieldAreaBytes)) {
      *error = "the tag would be larger than 16 MiB, more than readers accept";
      return false;
    }
    PutLe32(area, static_cast<uint32_t>(valueSize));
    PutLe32(area, static_cast<uint32_t>(field->GetFlags() & kItemFlagsKept));
    area.insert(area.end(), name.begin(), name.end());
    area.push_back(0);
    const auto* value = reinterpret_cast<const uint8_t*>(field->GetValue());
    area.insert(area.end(), value, value + valueSize);
  }
  // The stated size counts the items and the footer but not the header, so it is one record less
  // than the bytes produced.
  const auto size = static_cast<uint32_t>(area.size() + ApeTag::kFooterBytes);
  bytes->reserve(area.size() + 2 * ApeTag::kFooterBytes);
  PutRecord(*bytes, size, static_cast<uint32_t>(count), true);
  bytes->insert(bytes->end(), area.begin(), area.end());
  PutRecord(*bytes, size, static_cast<uint32_t>(count), false);
  return true;
}

std::vector<uint8_t> JoinTextValues(const std::vector<std::string>& values) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out.push_back(0);
    out.insert(out.end(), values[i].begin(), values[i].end());
  }
  return out;
}

std::vector<std::string> SplitTextValues(const char* value, size_t size) {
  // Starting with one empty value makes empty input yield one empty string, and a trailing zero
  // byte yield an empty last value.
  std::vector<std::string> out(1);
  for (size_t i = 0; i < size; ++i) {
    if (value[i] == '\0') {
      out.emplace_back();
    } else {
      out.back().push_back(value[i]);
    }
  }
  return out;
}

std::vector<uint8_t> BinaryItemValue(const std::string& fileName, const std::vector<uint8_t>& data) {
  // SplitBinaryItem gets the name back only if it holds no zero byte and is at most 255 bytes
  // long.
  std::vector<uint8_t> out(fileName.begin(), fileName.end());
  out.push_back(0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

BinaryItemParts SplitBinaryItem(const char* value, size_t size) {
  const size_t limit = size < kMaxBinaryNameBytes ? size : kMaxBinaryNameBytes;
  const void* zero = std::memchr(value, 0, limit);
  if (zero == nullptr) return {};
  const auto nameLength = static_cast<size_t>(static_cast<const char*>(zero) - value);
  // The data starts just past the zero: for "a.jpg" the offset is 6.
  return {std::string(value, nameLength), nameLength + 1};
}

}  // namespace ape
