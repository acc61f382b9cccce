// Tags through the public C API: reading the items of an APE tag and the
// fields of an ID3v1 tag, and editing in place, where the audio stays as
// it was and nothing is written before the commit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/api/api_test_support.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// Reads and edits tags at the end of APE files and checks both the items and the bytes on disk.
// TaggedFile appends an APE tag and then an ID3v1 tag to a generated file; the tests write it to a
// temporary folder and open it as a tag, a decoder or an editor. The edit tests go through open,
// change, commit and close, and compare the file before and after the commit. Value turns an item
// into a string by its size, so that zero bytes within it survive.
std::string Value(const ape_tag_item& item) { return std::string(static_cast<const char*>(item.value), item.value_size); }

// A file with an APE tag (text, several values, binary, read-only) and an
// ID3v1 tag after it.
std::vector<uint8_t> TaggedFile(const MadeFile& made) {
  std::vector<uint8_t> bytes = made.bytes;
  // Joined from parts because a single literal would end at its first zero byte when made into a
  // string.
  const std::string several = std::string("One") + '\0' + "Two";
  const std::string picture = std::string("front.jpg") + '\0' + "\xFF\xD8\xFF";
  // The third number is the item's flags: 2 is read back as APE_ITEM_BINARY and 1 as
  // APE_ITEM_READ_ONLY. Items without one read back as 0.
  const std::vector<uint8_t> tag = ApeTagBytes({{"Title", "Le Café"},
                                                {"Artist", several},
                                                {"Cover Art (Front)", picture, 2},
                                                {"Catalog", "X-1", 1}});
  bytes.insert(bytes.end(), tag.begin(), tag.end());
  // Goes last, because an ID3v1 tag is looked for in the final 128 bytes of a file; the APE tag
  // has to stand before it.
  const std::vector<uint8_t> id3 = Id3v1Bytes("Old title", "Old artist", 7, 17);
  bytes.insert(bytes.end(), id3.begin(), id3.end());
  return bytes;
}

TEST(TagRead, ItemsAndId3v1Fields) {
  TempDir dir;
  const MadeFile made = MakeCurrentFile(16, 2, 4096, 4096, false);
  WriteFileBytes(dir.Path("t.ape"), TaggedFile(made));
  int error = 1;
  ape_tag* tag = ape_tag_read_file(dir.Path("t.ape").c_str(), &error);
  ASSERT_NE(tag, nullptr) << ape_last_error_detail();
  EXPECT_EQ(APE_OK, error);
  EXPECT_EQ(APE_TAG_APE2000, ape_tag_kind(tag));
  EXPECT_EQ(1, ape_tag_is_complete(tag));
  // The APE items alone are counted. The ID3v1 fields are reached through ape_tag_id3v1.
  ASSERT_EQ(4u, ape_tag_count(tag));
  ape_tag_item item;
  ASSERT_EQ(APE_OK, ape_tag_get(tag, 0, &item));
  EXPECT_STREQ("Title", item.name);
  EXPECT_EQ("Le Café", Value(item));
  // Names are found whatever their case: the file has "Artist".
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "ARTIST", &item));
  EXPECT_EQ(std::string("One") + '\0' + "Two", Value(item)) << "values are separated by zero bytes";
  EXPECT_EQ(0u, item.flags);
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "cover art (front)", &item));
  EXPECT_EQ(unsigned{APE_ITEM_BINARY}, item.flags);
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "Catalog", &item));
  EXPECT_EQ(unsigned{APE_ITEM_READ_ONLY}, item.flags);
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_tag_find(tag, "Album", &item));
  // Four items have the indexes 0 to 3, so 4 is the first that fails.
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_tag_get(tag, 4, &item));
  ape_id3v1 id3;
  ASSERT_EQ(1, ape_tag_id3v1(tag, &id3));
  EXPECT_STREQ("Old title", id3.title);
  EXPECT_STREQ("Old artist", id3.artist);
  EXPECT_EQ(7, id3.track);
  EXPECT_EQ(17, id3.genre);
  ape_tag_free(tag);

  // The decoder hands out the same tag.
  ape_decoder* decoder = ape_decoder_open_file(dir.Path("t.ape").c_str(), 0, nullptr);
  ASSERT_NE(decoder, nullptr);
  // The decoder's tag is not freed here; closing the decoder is the only release.
  EXPECT_EQ(4u, ape_tag_count(ape_decoder_tag(decoder)));
  ape_decoder_close(decoder);
  // Without tags the decoder still opens, and the tag it returns is null.
  decoder = ape_decoder_open_file(dir.Path("t.ape").c_str(), APE_OPEN_NO_TAGS, nullptr);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(nullptr, ape_decoder_tag(decoder));
  ape_decoder_close(decoder);
}

// With no APE tag in the file, the items are made from the ID3v1 fields, and the kind tells where
// they came from. The fields themselves stay readable too.
TEST(TagRead, Id3v1AloneGivesTheItems) {
  TempDir dir;
  MadeFile made = MakeCurrentFile(16, 2, 4096, 4096, false);
  const std::vector<uint8_t> id3 = Id3v1Bytes("Song", "Band", 3, 0);
  made.bytes.insert(made.bytes.end(), id3.begin(), id3.end());
  WriteFileBytes(dir.Path("t.ape"), made.bytes);
  ape_tag* tag = ape_tag_read_file(dir.Path("t.ape").c_str(), nullptr);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(APE_TAG_ID3V1, ape_tag_kind(tag));
  ape_tag_item item;
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "Title", &item));
  EXPECT_EQ("Song", Value(item));
  ape_id3v1 id3v1;
  ASSERT_EQ(1, ape_tag_id3v1(tag, &id3v1));
  EXPECT_EQ(3, id3v1.track);
  ape_tag_free(tag);

  int error = 0;
  // A missing file gives null and an open error, which callers can tell from a file that opens but
  // has an unusable tag.
  EXPECT_EQ(nullptr, ape_tag_read_file(dir.Path("none.ape").c_str(), &error));
  EXPECT_EQ(APE_ERROR_OPEN, error);
}

// Uses EXPECT and a return, since a GoogleTest ASSERT cannot stand in a function that returns a
// value. A failed open gives an empty vector, which then also fails the caller's comparison.
std::vector<uint8_t> Decode(const std::string& path) {
  ape_decoder* decoder = ape_decoder_open_file(path.c_str(), 0, nullptr);
  EXPECT_NE(decoder, nullptr) << ape_last_error_detail();
  if (decoder == nullptr) return {};
  std::vector<uint8_t> pcm = ReadAll(decoder, 4096);
  ape_decoder_close(decoder);
  return pcm;
}

TEST(TagEdit, ChangesAreWrittenAtCommitAndTheAudioStays) {
  TempDir dir;
  const MadeFile made = MakeCurrentFile(16, 2, 2 * 4096 + 5, 4096, false);
  const std::string path = dir.Path("t.ape");
  WriteFileBytes(path, TaggedFile(made));

  int error = 1;
  ape_tag_editor* editor = ape_tag_editor_open(path.c_str(), 0, 0, &error);
  ASSERT_NE(editor, nullptr) << ape_last_error_detail();
  // Replaces the item stored as "Title"; no second item is added under the other spelling.
  ASSERT_EQ(APE_OK, ape_tag_editor_set(editor, "TITLE", "New", 3, 0));
  ASSERT_EQ(APE_OK, ape_tag_editor_set(editor, "Album", "Record", 6, 0));
  ASSERT_EQ(APE_OK, ape_tag_editor_remove(editor, "artist"));
  // Removing what is not there is an error, yet the edits already made are kept and the commit
  // below succeeds.
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_tag_editor_remove(editor, "Composer"));
  // Read-only items refuse both a new value and removal, and these refusals do not block the
  // commit either.
  EXPECT_EQ(APE_ERROR_TAG, ape_tag_editor_set(editor, "Catalog", "Y", 1, 0)) << "read-only";
  EXPECT_EQ(APE_ERROR_TAG, ape_tag_editor_remove(editor, "catalog"));
  ape_tag_item item;
  // The editor's own tag already shows the pending changes while the file still has the old ones.
  ASSERT_EQ(APE_OK, ape_tag_find(ape_tag_editor_tag(editor), "title", &item));
  EXPECT_STREQ("Title", item.name) << "a replaced item keeps the spelling of its name";
  EXPECT_EQ("New", Value(item));
  // Nothing is written before the commit.
  EXPECT_TRUE(ReadFileBytes(path) == TaggedFile(made));
  // Commit writes but does not release the editor, so the close is still needed.
  ASSERT_EQ(APE_OK, ape_tag_editor_commit(editor));
  ape_tag_editor_close(editor);

  ape_tag* tag = ape_tag_read_file(path.c_str(), nullptr);
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(APE_TAG_APE2000, ape_tag_kind(tag));
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "Title", &item));
  EXPECT_EQ("New", Value(item));
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "Album", &item));
  EXPECT_EQ("Record", Value(item));
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_tag_find(tag, "Artist", &item));
  ASSERT_EQ(APE_OK, ape_tag_find(tag, "Cover Art (Front)", &item));
  EXPECT_EQ(unsigned{APE_ITEM_BINARY}, item.flags);
  ape_id3v1 id3;
  EXPECT_EQ(1, ape_tag_id3v1(tag, &id3)) << "the ID3v1 tag stays behind the new tag";
  ape_tag_free(tag);
  // The end of the file has been rewritten, so the samples are decoded again to show that the
  // audio before it is whole.
  EXPECT_TRUE(Decode(path) == made.pcm);

  // Clearing removes every item and the ID3v1 tag; an editor closed without
  // a commit changes nothing.
  editor = ape_tag_editor_open(path.c_str(), 0, 0, nullptr);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(APE_OK, ape_tag_editor_clear(editor));
  EXPECT_EQ(0u, ape_tag_count(ape_tag_editor_tag(editor)));
  // Taken after the clear and before the close, so the comparison below is about what the close
  // does.
  const std::vector<uint8_t> before = ReadFileBytes(path);
  ape_tag_editor_close(editor);
  EXPECT_TRUE(ReadFileBytes(path) == before);
  editor = ape_tag_editor_open(path.c_str(), 0, 0, nullptr);
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(APE_OK, ape_tag_editor_clear(editor));
  ASSERT_EQ(APE_OK, ape_tag_editor_commit(editor));
  ape_tag_editor_close(editor);
  // Compared byte for byte with the untagged file, so neither a tag nor padding may remain.
  EXPECT_TRUE(ReadFileBytes(path) == made.bytes) << "the file is its audio alone again";
}

TEST(TagEdit, KeepTimeAndRefusals) {
  TempDir dir;
  const MadeFile made = MakeCurrentFile(16, 2, 4096, 4096);
  const std::string path = dir.Path("t.ape");
  WriteFileBytes(path, made.bytes);
  // The word struct is required, because the function of the same name hides the type.
  struct stat old {};
  ASSERT_EQ(0, stat(path.c_str(), &old));
  // This file starts without the tags of TaggedFile, so the commit adds one, and the modification
  // time has to survive that write.
  ape_tag_editor* editor = ape_tag_editor_open(path.c_str(), APE_EDIT_KEEP_TIME, 0, nullptr);
  ASSERT_NE(editor, nullptr) << ape_last_error_detail();
  ASSERT_EQ(APE_OK, ape_tag_editor_set(editor, "Genre", "Jazz", 4, 0));
  ASSERT_EQ(APE_OK, ape_tag_editor_commit(editor));
  ape_tag_editor_close(editor);
  struct stat now {};
  ASSERT_EQ(0, stat(path.c_str(), &now));
  EXPECT_EQ(old.st_mtime, now.st_mtime);

  // A second editor of the file waits for the first, then gives up.
  ape_tag_editor* first = ape_tag_editor_open(path.c_str(), 0, 0, nullptr);
  ASSERT_NE(first, nullptr) << ape_last_error_detail();
  int error = 0;
  // Asks for a wait of 50 where the other opens pass 0. The first editor is held open throughout,
  // so the wait cannot succeed.
  EXPECT_EQ(nullptr, ape_tag_editor_open(path.c_str(), 0, 50, &error));
  EXPECT_EQ(APE_ERROR_LOCKED, error) << ape_last_error_detail();
  ape_tag_editor_close(first);
  ape_tag_editor* second = ape_tag_editor_open(path.c_str(), 0, 0, &error);
  EXPECT_NE(second, nullptr) << "closing releases the lock";
  // Must be closed as well, as an open editor keeps the file locked.
  ape_tag_editor_close(second);

  // A file that exists and can be read but is no APE file, so the status is a tag error and not an
  // open error.
  WriteFileBytes(dir.Path("text.ape"), std::vector<uint8_t>(3000, 'x'));
  EXPECT_EQ(nullptr, ape_tag_editor_open(dir.Path("text.ape").c_str(), 0, 0, &error));
  EXPECT_EQ(APE_ERROR_TAG, error);
  EXPECT_NE(std::string::npos, std::string(ape_last_error_detail()).find("text.ape: cannot edit the tag: "));
  EXPECT_EQ(nullptr, ape_tag_editor_open(dir.Path("none.ape").c_str(), 0, 0, &error));
  EXPECT_EQ(APE_ERROR_OPEN, error);
  // Cut short: editing could not tell the audio from the tag.
  std::vector<uint8_t> cut = made.bytes;
  // Half the file keeps the header but lacks audio that the header announces.
  cut.resize(cut.size() / 2);
  WriteFileBytes(dir.Path("cut.ape"), cut);
  EXPECT_EQ(nullptr, ape_tag_editor_open(dir.Path("cut.ape").c_str(), 0, 0, &error));
  EXPECT_EQ(APE_ERROR_TAG, error);
}

}  // namespace
}  // namespace ape::test
