#include "ape/container/ape_tag_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/container/memory_file_io.h"
#include "ape/container/text_convert.h"
#include "tests/tag/tag_test_support.h"

namespace {

using tag_test::Bytes;
using tag_test::Item;
using tag_test::Text;

// Reads four bytes, lowest first; at + 3 must lie inside the vector. The top byte is widened to
// unsigned before the shift because flag words such as 0x80000000 would otherwise reach the sign
// bit of an int.
uint32_t Le32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Copies the fields in table order, which lets the caller compare whole lists and so check order,
// values and flags at once.
std::vector<Item> ItemsOf(ape::ApeTag& tag) {
  std::vector<Item> out;
  for (int32_t i = 0; i < tag.GetFieldCount(); ++i) {
    const ape::ApeTagField* f = tag.GetField(i);
    const auto* v = reinterpret_cast<const uint8_t*>(f->GetValue());
    out.push_back({ape::WideToUtf8(f->GetName()).get(), Bytes(v, v + f->GetValueSize()), f->GetFlags()});
  }
  return out;
}

// A failed store ends only this helper; the calling test continues with the item absent.
void Store(ape::ApeTag& tag, const Item& item) {
  const auto name = ape::Utf8ToWide(item.name.c_str());
  ASSERT_EQ(tag.StoreField(name.get(), item.value.data(), static_cast<int32_t>(item.value.size()), item.flags), 0);
}

TEST(BuildApeTagTest, HeaderItemsAndFooterReadBackExactly) {
  const std::vector<Item> items = {
      {"Title", Text("Caf\xC3\xA9 \xE2\x99\xAB")},
      {"Artist", ape::JoinTextValues({"One", "", "Three"})},
      {"Cover Art (Front)", ape::BinaryItemValue("cover.jpg", {0xFF, 0xD8, 0x00, 0xFF}), ape::TagItemType::Binary},
      {"Locked", Text("kept"), ape::ApeTagField::ReadOnly},
      {"Link", Text("http://example.org/"), ape::TagItemType::Locator},
  };
  ape::ApeTag table(nullptr);
  for (const Item& item : items) Store(table, item);
  // Bits without a meaning for items are not written.
  ASSERT_EQ(table.StoreField(u"Odd", "x", 1, 0x100 | ape::ApeTagField::ReadOnly), 0);

  Bytes bytes;
  std::string error;
  ASSERT_TRUE(ape::BuildApeTag(table, &bytes, &error)) << error;
  // The total less the 32-byte header. Header and footer must both state this same size.
  const size_t size = bytes.size() - 32;  // fields and footer
  // Visits the header at offset 0 and the footer in the last 32 bytes. They carry the same fields
  // and differ only in the flag word, where the header has bit 29 set as well.
  for (size_t at : {size_t{0}, bytes.size() - 32}) {
    EXPECT_EQ(std::string(bytes.begin() + at, bytes.begin() + at + 8), "APETAGEX");
    EXPECT_EQ(Le32(bytes, at + 8), 2000u);
    EXPECT_EQ(Le32(bytes, at + 12), size);
    // One more than the list, for the "Odd" field stored separately.
    EXPECT_EQ(Le32(bytes, at + 16), items.size() + 1);
    EXPECT_EQ(Le32(bytes, at + 20), at == 0 ? 0xA0000000u : 0x80000000u);
    EXPECT_EQ(Bytes(bytes.begin() + at + 24, bytes.begin() + at + 32), Bytes(8, 0));
  }

  // Bytes in front of the tag make sure the reader finds it from the end of the file and counts
  // the tag alone in GetTagBytes.
  Bytes file = Text("audio bytes");
  file.insert(file.end(), bytes.begin(), bytes.end());
  ape::MemoryFileIo io(file);
  ape::ApeTag read(&io);
  EXPECT_EQ(read.GetTagBytes(), static_cast<int32_t>(bytes.size()));
  EXPECT_TRUE(read.IsComplete());
  std::vector<Item> expected = items;
  // Stored with 0x100 as well, but only the read-only bit may come back.
  expected.push_back({"Odd", Text("x"), ape::ApeTagField::ReadOnly});
  EXPECT_EQ(ItemsOf(read), expected);
}

TEST(BuildApeTagTest, NoItemsIsNoTag) {
  ape::ApeTag table(nullptr);
  // Starts out filled, to show that an empty table clears the output and does not just leave it
  // alone.
  Bytes bytes{1, 2, 3};
  std::string error;
  EXPECT_TRUE(ape::BuildApeTag(table, &bytes, &error));
  EXPECT_TRUE(bytes.empty());
}

TEST(BuildApeTagTest, RefusesNamesReadersRefuseAndTagsAbove16MiB) {
  std::string error;
  Bytes bytes;
  for (const char16_t* name : {u"Caf\u00e9", u"Tab\tName"}) {
    ape::ApeTag table(nullptr);
    // The table accepts these names; the refusal comes only when the tag is built.
    ASSERT_EQ(table.StoreField(name, "v", 1), 0);
    EXPECT_FALSE(ape::BuildApeTag(table, &bytes, &error));
    EXPECT_NE(error.find("cannot be stored"), std::string::npos) << error;
  }

  // The largest field area readers accept, and one byte more.
  const size_t overhead = 8 + 5 + 1;  // sizes, "Cover", terminator
  for (size_t extra : {0, 1}) {
    ape::ApeTag table(nullptr);
    const Bytes big(static_cast<size_t>(ape::kMaxTagFieldAreaBytes) - overhead + extra, 0xAB);
    ASSERT_EQ(table.StoreField(u"Cover", big.data(), static_cast<int32_t>(big.size()), ape::TagItemType::Binary), 0);
    // Drops the message left by the refused names above, so the text checked below comes from this
    // build.
    error.clear();
    const bool built = ape::BuildApeTag(table, &bytes, &error);
    EXPECT_EQ(built, extra == 0) << error;
    if (!built) {
      EXPECT_NE(error.find("larger than 16 MiB"), std::string::npos) << error;
      continue;
    }
    Bytes file = Text("audio");
    file.insert(file.end(), bytes.begin(), bytes.end());
    ape::MemoryFileIo io(file);
    ape::ApeTag read(&io);
    ASSERT_EQ(read.GetFieldCount(), 1);
    EXPECT_EQ(read.GetField(0)->GetValueSize(), static_cast<int32_t>(big.size()));
  }
}

// The name problem is null for an allowed name. The pairs mark the limits: 2 and 255 characters
// pass, 1 and 256 do not; "~" passes and the next code, 0x7F, does not. Reserved names are refused
// in either case, but only as whole names, so "TAGS" is allowed.
TEST(TagItemNameTest, LengthCharactersAndReservedNames) {
  struct Case {
    std::string name;
    bool allowed;
  };
  const Case cases[] = {
      {"Title", true},
      {"Cover Art (Front)", true},
      {"~!", true},
      {std::string(255, 'n'), true},
      {"", false},
      {"A", false},
      {std::string(256, 'n'), false},
      {"Tab\tName", false},
      {"Caf\xC3\xA9", false},
      {"Del\x7F", false},
      {"ID3", false},
      {"tag", false},
      {"OGGS", false},
      {"mp+", false},
      {"TAGS", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ape::TagItemNameProblem(c.name) == nullptr, c.allowed) << c.name;
  }
}

TEST(TagValueTest, TextValuesJoinAndSplitAtZeroBytes) {
  // Empty values must survive in the middle and at the start: "a", "", "c" has two zero bytes in a
  // row. A lone empty text must come back as one value and not as none.
  const std::vector<std::vector<std::string>> cases = {{"one"}, {"a", "b"}, {"a", "", "c"}, {"", "x"}, {""}};
  for (const auto& values : cases) {
    const Bytes joined = ape::JoinTextValues(values);
    EXPECT_EQ(ape::SplitTextValues(reinterpret_cast<const char*>(joined.data()), joined.size()), values);
  }
}

TEST(TagValueTest, BinaryValuesCarryTheFileNameFirst) {
  const Bytes value = ape::BinaryItemValue("front.png", {0x89, 'P', 0, 'G'});
  EXPECT_EQ(value, Bytes({'f', 'r', 'o', 'n', 't', '.', 'p', 'n', 'g', 0, 0x89, 'P', 0, 'G'}));
  const auto parts = ape::SplitBinaryItem(reinterpret_cast<const char*>(value.data()), value.size());
  EXPECT_EQ(parts.fileName, "front.png");
  // "front.png" takes 9 bytes and its zero byte one more, so the data starts at 10. The later zero
  // inside the data must not be taken for the separator.
  EXPECT_EQ(parts.dataOffset, 10u);
  // Without a zero byte near the start, all of the value is data.
  const Bytes raw(300, 'x');
  const auto none = ape::SplitBinaryItem(reinterpret_cast<const char*>(raw.data()), raw.size());
  EXPECT_EQ(none.fileName, "");
  EXPECT_EQ(none.dataOffset, 0u);
}

}  // namespace
