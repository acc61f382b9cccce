#include "ape/container/ape_tag.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/container/id3_genres.h"
#include "ape/container/memory_file_io.h"
#include "tests/container/ape_fixture.h"

namespace {

using ape::ApeTag;
using ape::ApeTagField;
using fixture::ApeTagBytes;
using fixture::Bytes;
using fixture::Concat;
using fixture::Id3v1;
using fixture::Repeat;
using fixture::TagField;
using fixture::TextValue;

// Audio stands in as a run of bytes before the tag.
const Bytes kAudio = Repeat(0x42, 300);

// Looks a field up and returns its raw bytes, or "<missing>" so that an absent field shows up as a
// plain mismatch instead of a null access. The string is built with the stored size, so zeros
// inside a value are kept.
std::string Value(ApeTag& tag, const char16_t* name) {
  const int32_t index = tag.FindField(name);
  if (index < 0) return "<missing>";
  const ApeTagField* f = tag.GetField(index);
  return std::string(f->GetValue(), static_cast<size_t>(f->GetValueSize()));
}

// Does not check the index; callers test the field count first.
std::u16string NameAt(ApeTag& tag, int32_t index) { return tag.GetField(index)->GetName(); }

TEST(Id3v1Test, StoresTrimmedTextTrackAndGenreInFixedOrder) {
  Id3v1 id3;
  id3.title = "Sun" + std::string(20, ' ');  // then zeros to the end of the field
  id3.artist = "Caf\xE9 Band";                  // Windows-1252
  id3.album = "Album";
  id3.year = "1999";
  id3.comment = "ok  ";
  id3.track = 7;
  id3.genre = 17;
  ape::MemoryFileIo io(Concat({kAudio, id3.Build()}));
  ApeTag tag(&io);
  EXPECT_EQ(tag.GetTagBytes(), 128);
  EXPECT_EQ(tag.GetKind(), ApeTag::Kind::Id3v1);
  ASSERT_EQ(tag.GetFieldCount(), 7);
  // The order in which the fields are stored, which differs from their order in the ID3v1 block,
  // where the title comes first.
  const char16_t* order[] = {u"Artist", u"Album", u"Title", u"Comment", u"Year", u"Track", u"Genre"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(NameAt(tag, i), order[i]);
  EXPECT_EQ(Value(tag, u"Title"), "Sun");
  // The single byte 0xE9 becomes the two UTF-8 bytes 0xC3 0xA9: values are held as UTF-8 whatever
  // the tag's own encoding.
  EXPECT_EQ(Value(tag, u"Artist"), "Caf\xC3\xA9 Band");
  EXPECT_EQ(Value(tag, u"Comment"), "ok");
  EXPECT_EQ(Value(tag, u"Year"), "1999");
  EXPECT_EQ(Value(tag, u"Track"), "7");
  EXPECT_EQ(Value(tag, u"Genre"), "Rock");
}

TEST(Id3v1Test, BlankTextsStoreNothingAndTrackZeroIsStored) {
  Id3v1 id3;
  id3.title = std::string(30, ' ');
  id3.track = 0;
  id3.genre = 0;
  ape::MemoryFileIo io(Concat({kAudio, id3.Build()}));
  ApeTag tag(&io);
  EXPECT_EQ(tag.FindField(u"Title"), -1);
  EXPECT_EQ(tag.FindField(u"Artist"), -1);
  EXPECT_EQ(Value(tag, u"Track"), "0");
  EXPECT_EQ(Value(tag, u"Genre"), "Blues");
  // Just Track and Genre remain. They are numbers with no blank form, so they are stored even when
  // zero.
  EXPECT_EQ(tag.GetFieldCount(), 2);
}

TEST(Id3v1Test, GenreBytesOutsideTheTableAreUndefined) {
  struct Case {
    uint8_t genre;
    const char* name;
  };
  // The last named genre is 147, so 147 and 148 test both sides of the table's end.
  const Case cases[] = {{0, "Blues"}, {1, "Classic Rock"}, {80, "Folk"}, {146, "JPop"},
                        {147, "SynthPop"}, {148, "Undefined"}, {200, "Undefined"}, {255, "Undefined"}};
  for (const Case& c : cases) {
    Id3v1 id3;
    id3.genre = c.genre;
    // The tag is the whole file here: 128 bytes with no audio before them are enough.
    ape::MemoryFileIo io(id3.Build());
    ApeTag tag(&io);
    EXPECT_EQ(Value(tag, u"Genre"), c.name) << int(c.genre);
  }
}

TEST(Id3v1Test, AnApeTagBeforeItIsTheFilesTag) {
  ApeTagBytes ape;
  ape.withHeader = true;
  // A single field, so the count below also shows that none of the ID3v1 fields were mixed in.
  ape.fields = {{"Title", TextValue("From APE")}};
  const Bytes apeBytes = ape.Build();
  Id3v1 id3;
  id3.title = "From ID3";
  ape::MemoryFileIo io(Concat({kAudio, apeBytes, id3.Build()}));
  ApeTag tag(&io);
  // Both tags are outside the audio; the fields are the APE tag's.
  EXPECT_EQ(tag.GetTagBytes(), static_cast<int32_t>(apeBytes.size()) + 128);
  EXPECT_TRUE(tag.HasApeTag());
  EXPECT_TRUE(tag.HasId3Tag());
  EXPECT_EQ(tag.GetKind(), ApeTag::Kind::Ape2000);
  ASSERT_EQ(tag.GetFieldCount(), 1);
  EXPECT_EQ(Value(tag, u"Title"), "From APE");
}

TEST(Id3v1Test, ADamagedApeTagBeforeItLeavesTheId3Fields) {
  ApeTagBytes ape;
  ape.fields = {{"Title", TextValue("From APE")}};
  ape.sizeField = 5000;  // larger than the file
  Id3v1 id3;
  id3.title = "From ID3";
  ape::MemoryFileIo io(Concat({kAudio, ape.Build(), id3.Build()}));
  ApeTag tag(&io);
  // The rejected APE bytes are not counted, so they stay on the audio side of the boundary.
  EXPECT_EQ(tag.GetTagBytes(), 128);
  EXPECT_FALSE(tag.HasApeTag());
  EXPECT_EQ(tag.GetKind(), ApeTag::Kind::Id3v1);
  EXPECT_EQ(Value(tag, u"Title"), "From ID3");
}

TEST(ApeTagTest, ReadsFieldsOfBothVersions) {
  // Version 1000 and 2000 tags are built from the same fields here and differ in the version
  // number alone, so the kind must come from the footer.
  for (int32_t version : {1000, 2000}) {
    ApeTagBytes ape;
    ape.version = version;
    ape.fields = {{"Title", TextValue("Song")}, {"Artist", TextValue("Someone")}, {"Cover", Bytes{0, 1, 2, 0xFF}, 2}};
    const Bytes tagBytes = ape.Build();
    ape::MemoryFileIo io(Concat({kAudio, tagBytes}));
    ApeTag tag(&io);
    EXPECT_EQ(tag.GetKind(), version == 2000 ? ApeTag::Kind::Ape2000 : ApeTag::Kind::Ape1000);
    EXPECT_EQ(tag.GetApeTagVersion(), version);
    EXPECT_EQ(tag.GetTagBytes(), static_cast<int32_t>(tagBytes.size()));
    ASSERT_EQ(tag.GetFieldCount(), 3);
    // Lookup ignores ASCII case: the names were written as "Title" and "Artist".
    EXPECT_EQ(Value(tag, u"title"), "Song");
    EXPECT_EQ(Value(tag, u"ARTIST"), "Someone");
    const ApeTagField* cover = tag.GetField(2);
    EXPECT_EQ(cover->GetValueSize(), 4);
    EXPECT_EQ(cover->GetFlags(), 2);
    // The cover counts as binary because of its flag value 2; the title, with flags 0, is judged
    // by its bytes.
    EXPECT_FALSE(cover->IsText());
    EXPECT_TRUE(tag.GetField(0)->IsText());
    // Values carry two zero bytes after their end.
    EXPECT_EQ(cover->GetValue()[4], 0);
    EXPECT_EQ(cover->GetValue()[5], 0);
  }
}

TEST(ApeTagTest, HeaderFlagAddsTheHeaderToTheTagBytes) {
  ApeTagBytes ape;
  ape.withHeader = true;
  ape.fields = {{"Album", TextValue("A")}};
  const Bytes tagBytes = ape.Build();
  ape::MemoryFileIo io(Concat({kAudio, tagBytes}));
  ApeTag tag(&io);
  // The footer's size covers the fields and the footer but not the header. Here the field takes 8
  // + 5 + 1 + 1 = 15 bytes, so the size is 47 and the whole tag 79.
  const int32_t size = static_cast<int32_t>(tagBytes.size()) - 32;  // the footer's size field
  EXPECT_EQ(tag.GetTagBytes(), size + 32);
  EXPECT_EQ(Value(tag, u"Album"), "A");
}

TEST(ApeTagTest, InvalidFootersAreNoTag) {
  struct Case {
    const char* label;
    ApeTagBytes tag;
  };
  // Starts from a well-formed tag with one field and applies the edit, so that what the edit
  // changes is the reason for the refusal. Override fields left at -1 keep their true values.
  auto with = [](auto edit) {
    ApeTagBytes t;
    t.fields = {{"Title", TextValue("x")}};
    edit(t);
    return t;
  };
  // Sizes are read as signed 32-bit numbers: 0xFFFFFF00 is -256. The smallest sensible size is 32,
  // the footer itself, so 31 is refused.
  const Case cases[] = {
      {"version_2001", with([](ApeTagBytes& t) { t.version = 2001; })},
      {"too_many_fields", with([](ApeTagBytes& t) { t.countField = 65537; })},
      {"area_above_16_MiB", with([](ApeTagBytes& t) { t.sizeField = 16777249; })},
      {"record_is_a_header", with([](ApeTagBytes& t) { t.flagsField = 0x20000000; })},
      {"size_below_the_footer", with([](ApeTagBytes& t) { t.sizeField = 31; })},
      {"negative_size", with([](ApeTagBytes& t) { t.sizeField = 0xFFFFFF00; })},
      {"larger_than_the_file", with([](ApeTagBytes& t) { t.sizeField = 5000; })},
      {"header_beyond_the_file", with([](ApeTagBytes& t) {
         t.flagsField = 0x80000000;
         t.sizeField = 300 + 32 + 18;  // the fields and footer fit; the header would not
       })},
  };
  for (const Case& c : cases) {
    ape::MemoryFileIo io(Concat({kAudio, c.tag.Build()}));
    ApeTag tag(&io);
    // Refusal is complete: no kind, no fields and no bytes taken from the audio, even though the
    // tag's text is in the file.
    EXPECT_EQ(tag.GetTagBytes(), 0) << c.label;
    EXPECT_EQ(tag.GetKind(), ApeTag::Kind::None) << c.label;
    EXPECT_EQ(tag.GetFieldCount(), 0) << c.label;
  }
}

TEST(ApeTagTest, LargestAcceptedFooterSize) {
  // 16,777,248 is the largest size accepted; one more is not a tag.
  Bytes footer;
  fixture::PutText(footer, "APETAGEX");
  fixture::PutLe32(footer, 2000);
  // 16 MiB of fields plus the 32-byte footer: 16,777,216 + 32.
  fixture::PutLe32(footer, 16777248);
  fixture::PutLe32(footer, 0);
  fixture::PutLe32(footer, 0);
  // The values above fill 24 bytes; the remaining 8 are zeros.
  footer.resize(32, 0);
  EXPECT_TRUE(ApeTag::IsValidFooter(footer.data(), false));
  // Byte 12 is the lowest byte of the little-endian size, after 8 bytes of text and 4 of version,
  // so this adds one.
  footer[12] = 0x21;  // 16777249
  EXPECT_FALSE(ApeTag::IsValidFooter(footer.data(), false));
  footer[12] = 0x20;
  // Byte 23 is the highest byte of the flags, so the flags become 0x20000000. Such a record passes
  // only when the second argument allows a header.
  footer[23] = 0x20;  // header record
  EXPECT_FALSE(ApeTag::IsValidFooter(footer.data(), false));
  EXPECT_TRUE(ApeTag::IsValidFooter(footer.data(), true));
}

TEST(ApeTagTest, FieldsThatCannotBeParsedEndTheParseAndEarlierFieldsStay) {
  struct Case {
    const char* label;
    Bytes badField;
  };
  // Writes a field's size and flags as given, whether or not they match the bytes that follow;
  // FieldBytes would produce a consistent field.
  auto raw = [](uint32_t size, uint32_t flags, const Bytes& rest) {
    Bytes b;
    fixture::PutLe32(b, size);
    fixture::PutLe32(b, flags);
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
  };
  const Case cases[] = {
      {"name_byte_0x7F", raw(1, 0, {'A', 0x7F, 0, 'v'})},
      {"name_byte_0xC3", raw(1, 0, {'A', 0xC3, 0, 'v'})},
      {"name_byte_below_space", raw(1, 0, {'A', 0x1F, 0, 'v'})},
      {"negative_value_size", raw(0xFFFFFFF0, 0, {'N', 0, 'v'})},
      {"value_past_the_area", raw(100, 0, {'N', 0, 'v', 'v'})},
      {"name_without_terminator", raw(0, 0, {'N', 'N', 'N', 'N'})},
      {"too_short_for_sizes", Bytes{1, 0, 0}},
  };
  for (const Case& c : cases) {
    // The bad field is the last bytes of the area: nothing after it could
    // end a runaway name or value.
    const Bytes first = fixture::FieldBytes({"First", TextValue("1")});
    const Bytes area = Concat({first, c.badField});
    Bytes footer;
    fixture::PutText(footer, "APETAGEX");
    fixture::PutLe32(footer, 2000);
    fixture::PutLe32(footer, static_cast<uint32_t>(area.size() + 32));
    // Announces three fields, so the parse goes on to the bad field instead of stopping after the
    // first.
    fixture::PutLe32(footer, 3);
    fixture::PutLe32(footer, 0);
    footer.resize(32, 0);
    ape::MemoryFileIo io(Concat({kAudio, area, footer}));
    ApeTag tag(&io);
    // The tag keeps its full size even though the parse stopped early; otherwise the unparsed
    // fields would be taken for audio.
    EXPECT_EQ(tag.GetTagBytes(), static_cast<int32_t>(area.size() + 32)) << c.label;
    ASSERT_EQ(tag.GetFieldCount(), 1) << c.label;
    EXPECT_EQ(Value(tag, u"First"), "1") << c.label;
  }
}

TEST(ApeTagTest, ReplacingAReadOnlyFieldEndsTheParse) {
  ApeTagBytes ape;
  ape.fields = {{"Locked", TextValue("1"), ApeTagField::ReadOnly},
                {"LOCKED", TextValue("2")},
                {"After", TextValue("3")}};
  ape::MemoryFileIo io(Concat({kAudio, ape.Build()}));
  ApeTag tag(&io);
  // "After" is well formed but comes behind the refused replacement, so it is never reached.
  ASSERT_EQ(tag.GetFieldCount(), 1);
  EXPECT_EQ(Value(tag, u"Locked"), "1");
  EXPECT_TRUE(tag.GetField(0)->IsReadOnly());
}

TEST(ApeTagTest, ParseFieldReportsTheBytesItConsumed) {
  ape::MemoryFileIo io(kAudio);
  ApeTag tag(&io);
  // The two extra bytes stand for the start of a following field and must not be counted.
  const Bytes field = Concat({fixture::FieldBytes({"Name", TextValue("value")}), Bytes{0xAA, 0xBB}});
  int32_t consumed = -5;
  EXPECT_EQ(tag.ParseField(field.data(), static_cast<int32_t>(field.size()), &consumed), 0);
  // 4 bytes of size and 4 of flags, the 4-character name with its zero, then the 5-byte value: 18
  // in all.
  EXPECT_EQ(consumed, 8 + 4 + 1 + 5);
  // Exactly enough bytes; one fewer is corrupt.
  EXPECT_EQ(tag.ParseField(field.data(), 18, &consumed), 0);
  EXPECT_EQ(tag.ParseField(field.data(), 17, &consumed), -1);
  // The failed third call left the value stored by the earlier ones in place.
  EXPECT_EQ(Value(tag, u"Name"), "value");
}

TEST(ApeTagTest, FooterSizeOf32AnnouncingFieldsGivesAnEmptyTag) {
  ApeTagBytes ape;
  // Size and count disagree: five fields are announced, but a size of 32 leaves no room for one.
  // The size wins and the tag is accepted as empty.
  ape.countField = 5;
  ape::MemoryFileIo io(Concat({kAudio, ape.Build()}));
  ApeTag tag(&io);
  EXPECT_EQ(tag.GetTagBytes(), 32);
  EXPECT_TRUE(tag.HasApeTag());
  EXPECT_EQ(tag.GetFieldCount(), 0);
}

TEST(ApeTagTest, UnreadableFieldAreaKeepsTheTagWithoutFields) {
  ApeTagBytes ape;
  ape.fields = {{"Title", TextValue("x")}};
  const Bytes tagBytes = ape.Build();
  ape::MemoryFileIo io(Concat({kAudio, tagBytes}));
  io.FailReadsOver(static_cast<int64_t>(kAudio.size()) + 5);  // inside the field area
  ApeTag tag(&io);
  EXPECT_TRUE(tag.HasApeTag());
  // The footer alone settles the tag's size, so the boundary with the audio holds even when the
  // fields cannot be loaded.
  EXPECT_EQ(tag.GetTagBytes(), static_cast<int32_t>(tagBytes.size()));
  EXPECT_EQ(tag.GetFieldCount(), 0);
}

TEST(ApeTagTest, MoreThan256FieldsKeepTheFirst256) {
  ApeTagBytes ape;
  // Each value repeats the number in its name, so a field that lands in the wrong slot shows up.
  for (int i = 0; i < 300; ++i) ape.fields.push_back({"F" + std::to_string(i), TextValue(std::to_string(i))});
  ape::MemoryFileIo io(Concat({kAudio, ape.Build()}));
  ApeTag tag(&io);
  ASSERT_EQ(tag.GetFieldCount(), 256);
  EXPECT_EQ(Value(tag, u"F255"), "255");
  EXPECT_EQ(tag.FindField(u"F256"), -1);
  // A full table still lets existing fields be replaced.
  EXPECT_EQ(tag.StoreField(u"F0", "new", 3), 0);
  EXPECT_EQ(Value(tag, u"F0"), "new");
  // A new name needs a free slot and is refused, unlike the replacement of F0 above.
  EXPECT_EQ(tag.StoreField(u"Extra", "x", 1), -1);
}

// IsComplete tells whether the table holds everything that the tag announced. An empty value under
// a new name costs nothing, but the same value under an existing name removes that field, so the
// table no longer matches the file.
TEST(ApeTagTest, CompleteOnlyWhenEveryAnnouncedFieldHasItsOwnSlot) {
  struct Case {
    const char* label;
    std::vector<TagField> fields;
    int64_t countField;
    bool complete;
  };
  // One field more than the 256 the table can hold.
  std::vector<TagField> many;
  for (int i = 0; i < 257; ++i) many.push_back({"F" + std::to_string(i), TextValue("v")});
  const Case cases[] = {
      {"plain", {{"A", TextValue("1")}, {"B", TextValue("2")}}, -1, true},
      {"empty_value", {{"A", TextValue("1")}, {"E", Bytes{}}}, -1, true},
      {"same_name_twice", {{"A", TextValue("1")}, {"a", TextValue("2")}}, -1, false},
      {"empty_value_removes_earlier", {{"A", TextValue("1")}, {"A", Bytes{}}}, -1, false},
      {"read_only_replaced", {{"A", TextValue("1"), ApeTagField::ReadOnly}, {"A", TextValue("2")}}, -1, false},
      {"beyond_the_table", many, -1, false},
      {"fewer_than_announced", {{"A", TextValue("1")}}, 2, false},
  };
  for (const Case& c : cases) {
    ApeTagBytes ape;
    ape.fields = c.fields;
    ape.countField = c.countField;
    ape::MemoryFileIo io(Concat({kAudio, ape.Build()}));
    ApeTag tag(&io);
    EXPECT_TRUE(tag.HasApeTag()) << c.label;
    EXPECT_EQ(tag.IsComplete(), c.complete) << c.label;
  }
  ape::MemoryFileIo none(kAudio);
  // A file without a tag announces nothing, so nothing can be missing.
  EXPECT_TRUE(ApeTag(&none).IsComplete());
}

TEST(ApeTagTest, RestoresTheFilePosition) {
  ApeTagBytes ape;
  ape.fields = {{"Title", TextValue("x")}};
  ape::MemoryFileIo io(Concat({kAudio, ape.Build()}));
  // Any position other than the start or the end would do; the analysis has to seek to the end of
  // the file and come back.
  ASSERT_EQ(io.Seek(123, ape::SeekOrigin::Begin), 0);
  ApeTag tag(&io);
  EXPECT_EQ(io.GetPosition(), 123);
}

TEST(ApeTagTest, DeferredAnalysisRunsOnFirstUse) {
  ApeTagBytes ape;
  ape.fields = {{"Title", TextValue("x")}};
  ape::MemoryFileIo io(kAudio);
  // The false argument postpones the analysis, which GetTagBytes then starts.
  ApeTag tag(&io, false);
  // Written after construction: only a deferred analysis sees it.
  const Bytes tagBytes = ape.Build();
  io.Append(tagBytes);
  EXPECT_EQ(tag.GetTagBytes(), static_cast<int32_t>(tagBytes.size()));
}

TEST(ApeTagTest, ShortFilesHaveNoTag) {
  // Sizes around the two fixed records: a footer needs 32 bytes and an ID3v1 tag 128, so 31 and
  // 127 are each one byte short. None may lead to a read before the start of the file.
  for (size_t size : {0, 5, 31, 32, 127}) {
    ape::MemoryFileIo io(Repeat('T', size));
    ApeTag tag(&io);
    EXPECT_EQ(tag.GetTagBytes(), 0) << size;
  }
}

// Store, find and remove on a tag with no file data behind it.
class FieldTableTest : public ::testing::Test {
 protected:
  // Declared before tag_, whose constructor already uses it. It is empty, so the table starts
  // without fields.
  ape::MemoryFileIo io_;
  ApeTag tag_{&io_};
};

TEST_F(FieldTableTest, NamesDifferingInAsciiCaseShareASlot) {
  ASSERT_EQ(tag_.StoreField(u"Title", "a", 1), 0);
  ASSERT_EQ(tag_.StoreField(u"Artist", "b", 1), 0);
  ASSERT_EQ(tag_.StoreField(u"TITLE", "cc", 2), 0);
  ASSERT_EQ(tag_.GetFieldCount(), 2);
  // The replacement keeps slot 0 but brings its own spelling of the name.
  EXPECT_EQ(NameAt(tag_, 0), u"TITLE");
  EXPECT_EQ(Value(tag_, u"title"), "cc");
  // Only A-Z fold: é and É differ.
  tag_.StoreField(u"\u00E9", "1", 1);
  EXPECT_EQ(tag_.FindField(u"\u00C9"), -1);
}

TEST_F(FieldTableTest, EmptyValueRemovesAndClosesTheGap) {
  tag_.StoreField(u"A", "1", 1);
  tag_.StoreField(u"B", "2", 1);
  tag_.StoreField(u"C", "3", 1);
  // An empty value is the way to remove a field; the lower-case name still matches "B", and "C"
  // moves from slot 2 to slot 1.
  EXPECT_EQ(tag_.StoreField(u"b", "", 0), 0);
  ASSERT_EQ(tag_.GetFieldCount(), 2);
  EXPECT_EQ(NameAt(tag_, 1), u"C");
  // A null value means removal whatever size is given with it. Removing an absent field counts as
  // success here.
  EXPECT_EQ(tag_.StoreField(u"Missing", nullptr, 5), 0);  // nothing to remove
  EXPECT_EQ(tag_.GetFieldCount(), 2);
}

TEST_F(FieldTableTest, ReadOnlyFieldsAreNeitherReplacedNorRemoved) {
  tag_.StoreField(u"Locked", "1", 1, ApeTagField::ReadOnly);
  // Neither a different spelling nor an empty value gets round the flag.
  EXPECT_EQ(tag_.StoreField(u"locked", "2", 1), -1);
  EXPECT_EQ(tag_.StoreField(u"Locked", nullptr, 0), -1);
  EXPECT_EQ(Value(tag_, u"Locked"), "1");
}

TEST_F(FieldTableTest, RemoveFieldChecksTheIndex) {
  tag_.StoreField(u"A", "1", 1);
  // Valid indexes run from 0 to the count less one, so with one field both -1 and 1 are refused.
  EXPECT_EQ(tag_.RemoveField(-1), -1);
  EXPECT_EQ(tag_.RemoveField(1), -1);
  EXPECT_EQ(tag_.RemoveField(0), 0);
  EXPECT_EQ(tag_.GetFieldCount(), 0);
  EXPECT_EQ(tag_.FindField(nullptr), -1);
  EXPECT_EQ(tag_.StoreField(nullptr, "1", 1), -1);
}

TEST_F(FieldTableTest, TextFieldsStoreUtf8AndRemoveWhenEmpty) {
  // The last argument tells whether the text is already UTF-8. With false each byte is one
  // character and is converted, so 3 bytes become 5.
  EXPECT_EQ(tag_.StoreTextField(u"Ansi", "\xE9t\xE9", false), 0);
  EXPECT_EQ(Value(tag_, u"Ansi"), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(tag_.StoreTextField(u"Utf8", "\xC3\xA9", true), 0);
  EXPECT_EQ(Value(tag_, u"Utf8"), "\xC3\xA9");
  EXPECT_EQ(tag_.StoreWideTextField(u"Wide", u"\u20AC"), 0);
  EXPECT_EQ(Value(tag_, u"Wide"), "\xE2\x82\xAC");
  // Empty text removes a field that exists and reports success.
  EXPECT_EQ(tag_.StoreTextField(u"Utf8", "", true), 0);
  EXPECT_EQ(tag_.FindField(u"Utf8"), -1);
  // Removing a field that is not there through the text calls fails.
  EXPECT_EQ(tag_.StoreTextField(u"Nothing", nullptr, true), -1);
  EXPECT_EQ(tag_.StoreWideTextField(u"Nothing", u""), -1);
  EXPECT_EQ(tag_.ClearFields(), 0);
  EXPECT_EQ(tag_.GetFieldCount(), 0);
}

TEST_F(FieldTableTest, Id3TextCutsTrailingBlanksAndZerosOnly) {
  struct Case {
    std::string bytes;
    const char* stored;  // nullptr: not stored
  };
  // The lengths are passed explicitly because a literal would otherwise end at its first zero. The
  // first case has three blanks, two zeros and another blank after "abc", and all six go; the
  // second keeps its leading blank.
  const Case cases[] = {
      {std::string("abc   \0\0 ", 9), "abc"},
      {std::string(" a b ", 5), " a b"},
      {std::string(30, ' '), nullptr},
      {std::string(30, '\0'), nullptr},
      {std::string("ab\0cd", 5), "ab"},  // text ends at its first zero
      {"", nullptr},
  };
  for (const Case& c : cases) {
    // Without this a case that stores nothing would find the previous case's text.
    tag_.ClearFields();
    // Returns 0 for blank text too, so the result does not tell whether a field was stored.
    EXPECT_EQ(tag_.StoreId3Text(u"T", c.bytes.data(), static_cast<int32_t>(c.bytes.size())), 0);
    EXPECT_EQ(Value(tag_, u"T"), c.stored ? c.stored : "<missing>");
  }
}

TEST(ApeTagFieldTest, TextDetection) {
  struct Case {
    Bytes value;
    int32_t flags;
    bool text;
  };
  // With flags 0 the bytes decide: they must be well-formed UTF-8 without control characters other
  // than those shown as accepted, newline, tab and the zero between values. 0xC0 0x80 would be a
  // two-byte form of zero, and 0xED 0xA0 0x80 would be U+D800, half of a surrogate pair.
  const Case cases[] = {
      {TextValue("plain"), 0, true},
      {TextValue("line\nbreak\ttab"), 0, true},
      {TextValue("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5"), 0, true},
      {TextValue("plain"), 2, false},          // flagged binary
      {TextValue("http://x"), 4, true},        // locator
      {Bytes{'a', 0, 'b'}, 0, true},           // two values
      {Bytes{'a', 0, 0x01}, 0, false},         // control character
      {Bytes{0xC3}, 0, false},                 // cut sequence
      {Bytes{0xC0, 0x80}, 0, false},           // overlong
      {Bytes{0xED, 0xA0, 0x80}, 0, false},     // surrogate
      {Bytes{0xFF, 0xD8, 0xFF}, 0, false},
  };
  for (const Case& c : cases) {
    ApeTagField f(u"n", c.value.data(), static_cast<int32_t>(c.value.size()), c.flags);
    EXPECT_EQ(f.IsText(), c.text) << std::string(c.value.begin(), c.value.end());
  }
  ApeTagField negative(u"n", "abc", -4, 0);
  // A negative size is taken as 0, and the value still ends in a zero, so reading its first byte
  // is valid.
  EXPECT_EQ(negative.GetValueSize(), 0);
  EXPECT_EQ(negative.GetValue()[0], 0);
}

// Valid numbers are 0 to 147; a number on either side gives "Undefined" rather than a null
// pointer, so callers can use the result directly.
TEST(Id3GenreTest, TableHas148EntriesEndingWithSynthPop) {
  EXPECT_EQ(std::u16string(ape::Id3GenreName(0)), u"Blues");
  EXPECT_EQ(std::u16string(ape::Id3GenreName(147)), u"SynthPop");
  EXPECT_EQ(std::u16string(ape::Id3GenreName(148)), u"Undefined");
  EXPECT_EQ(std::u16string(ape::Id3GenreName(-1)), u"Undefined");
}

}  // namespace
