#include "ape/container/ape_tag_editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/text_convert.h"
#include "tests/container/ape_fixture.h"
#include "tests/tag/tag_test_support.h"

namespace {

using ape::test::DecodeFile;
using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using tag_test::ApeFileRecipe;
using tag_test::Bytes;
using tag_test::Item;
using tag_test::Text;

const Item* Find(const std::vector<Item>& items, const std::string& name) {
  for (const Item& item : items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

void Set(ape::ApeTag& tag, const std::string& name, const Bytes& value, int32_t flags = 0) {
  const auto wide = ape::Utf8ToWide(name.c_str());
  ASSERT_EQ(tag.StoreField(wide.get(), value.data(), static_cast<int32_t>(value.size()), flags), 0) << name;
}

void Remove(ape::ApeTag& tag, const std::string& name) {
  const auto wide = ape::Utf8ToWide(name.c_str());
  ASSERT_EQ(tag.RemoveField(tag.FindField(wide.get())), 0) << name;
}

Bytes Id3v1Bytes() {
  fixture::Id3v1 id3;
  id3.title = "Old Title";
  id3.artist = "Old Artist";
  id3.track = 3;
  return id3.Build();
}

Bytes Ape1000Bytes() {
  fixture::ApeTagBytes tag;
  tag.version = 1000;
  tag.fields = {{"Comment", fixture::TextValue("from 1000")}};
  return tag.Build();
}

// The audio of a file as decoding gives it, and the bytes up to where the
// audio ends: both must stay as they are through every edit.
struct Audio {
  ape::test::Decoded decoded;
  Bytes prefix;
};

Audio AudioOf(const std::string& path, int64_t audioEnd) {
  Audio a{DecodeFile(path), ReadFileBytes(path)};
  EXPECT_FALSE(a.decoded.pcm.empty()) << path;
  a.prefix.resize(static_cast<size_t>(std::min<int64_t>(audioEnd, static_cast<int64_t>(a.prefix.size()))));
  return a;
}

void ExpectSameAudio(const Audio& before, const std::string& path, int64_t audioEnd, const std::string& label) {
  const Audio now = AudioOf(path, audioEnd);
  EXPECT_EQ(now.prefix, before.prefix) << label << ": bytes before the tag changed";
  EXPECT_EQ(now.decoded.openError, 0) << label;
  EXPECT_TRUE(now.decoded.failedFrames.empty()) << label;
  EXPECT_EQ(now.decoded.header, before.decoded.header) << label;
  EXPECT_EQ(now.decoded.pcm, before.decoded.pcm) << label;
  EXPECT_EQ(now.decoded.terminating, before.decoded.terminating) << label;
}

class TagEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    pcm_ = tag_test::RecordingPcm("loop_garzul.flac", &error);
    ASSERT_FALSE(pcm_.empty()) << error;
  }
  TempDir dir_;
  Bytes pcm_;
};

TEST_F(TagEditorTest, SetRemoveAndClearKeepTheAudioOfEveryLayout) {
  const Bytes trailing = Text("LIST\x04\0\0\0INFO");
  const ApeFileRecipe recipes[] = {
      ApeFileRecipe(1),
      ApeFileRecipe(5000).Terminating(trailing),
      ApeFileRecipe(73729).Level(1000),
      ApeFileRecipe(200000).Level(3000).CanonicalHeader(),
      ApeFileRecipe(5000).Version(3950),
      ApeFileRecipe(80000).Version(3950).Terminating(trailing),
      ApeFileRecipe(5000).Tail(Id3v1Bytes()),
      ApeFileRecipe(5000).Version(3950).Terminating(trailing).Tail(Id3v1Bytes()),
      ApeFileRecipe(5000).Terminating(trailing).Tail(Ape1000Bytes()),
  };
  int n = 0;
  for (const ApeFileRecipe& recipe : recipes) {
    const std::string label = recipe.Label();
    const std::string path = tag_test::MakeApeFile(dir_, "f" + std::to_string(n++) + ".ape", pcm_, recipe);
    const Bytes original = ReadFileBytes(path);
    const bool id3 = !recipe.tail.empty() && recipe.tail == Id3v1Bytes();
    const int64_t audioEnd = static_cast<int64_t>(original.size() - recipe.tail.size());
    const Audio before = AudioOf(path, audioEnd);

    // Set: text, several values, a binary item.
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
      EXPECT_EQ(editor.AudioEnd(), audioEnd) << label;
      Set(editor.Tag(), "Title", Text("Garzul \xE2\x99\xAB"));
      Set(editor.Tag(), "Artist", ape::JoinTextValues({"Sonic", "Pi"}));
      Set(editor.Tag(), "Cover Art (Front)", ape::BinaryItemValue("c.jpg", {0xFF, 0xD8, 0, 1}),
          ape::TagItemType::Binary);
      ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
    }
    ExpectSameAudio(before, path, audioEnd, label);
    int32_t version = 0;
    std::vector<Item> items = tag_test::ReadItems(path, &version);
    EXPECT_EQ(version, 2000) << label;
    ASSERT_NE(Find(items, "Title"), nullptr) << label;
    ASSERT_NE(Find(items, "Artist"), nullptr) << label;
    ASSERT_NE(Find(items, "Cover Art (Front)"), nullptr) << label;
    EXPECT_EQ(Find(items, "Title")->value, Text("Garzul \xE2\x99\xAB")) << label;
    EXPECT_EQ(Find(items, "Artist")->value, ape::JoinTextValues({"Sonic", "Pi"})) << label;
    EXPECT_EQ(Find(items, "Cover Art (Front)")->flags, ape::TagItemType::Binary) << label;
    // What the file held before is kept: the ID3v1 tag's items become APE
    // items (the ID3v1 tag stays last), an old tag's items are carried over.
    if (id3) {
      ASSERT_NE(Find(items, "Track"), nullptr) << label;
      EXPECT_EQ(Find(items, "Track")->value, Text("3")) << label;
      EXPECT_EQ(Find(items, "Genre"), nullptr) << label;  // undefined in the ID3v1 tag
      const Bytes now = ReadFileBytes(path);
      EXPECT_EQ(Bytes(now.end() - 128, now.end()), Id3v1Bytes()) << label;
    }
    if (recipe.tail == Ape1000Bytes()) {
      ASSERT_NE(Find(items, "Comment"), nullptr) << label;
      EXPECT_EQ(Find(items, "Comment")->value, Text("from 1000")) << label;
    }

    // Replace one, remove one.
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
      EXPECT_EQ(editor.AudioEnd(), audioEnd) << label;
      Set(editor.Tag(), "Title", Text("Other"));
      Remove(editor.Tag(), "Artist");
      ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
    }
    ExpectSameAudio(before, path, audioEnd, label);
    items = tag_test::ReadItems(path);
    EXPECT_EQ(Find(items, "Artist"), nullptr) << label;
    ASSERT_NE(Find(items, "Title"), nullptr) << label;
    EXPECT_EQ(Find(items, "Title")->value, Text("Other")) << label;

    // Remove every item: the file is what it was, without the APE tag.
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
      editor.Tag().ClearFields();
      ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
    }
    Bytes expected = original;
    if (!id3) expected.resize(static_cast<size_t>(audioEnd));
    EXPECT_EQ(ReadFileBytes(path), expected) << label;
  }
}

// An edit told to keep the times gives the file back its modification time
// (to the system's resolution); one that is not leaves the time of the write.
TEST_F(TagEditorTest, KeepTimesGivesTheFileBackItsTime) {
  namespace fs = std::filesystem;
  const std::string path = tag_test::MakeApeFile(dir_, "t.ape", pcm_, ApeFileRecipe(5000));
  const fs::file_time_type old = fs::last_write_time(path) - std::chrono::hours(24 * 400) + std::chrono::microseconds(1234567);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    fs::last_write_time(path, old);
    ape::ApeTagEditor editor;
    std::string error;
    ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
    editor.KeepTimes(keep);
    Set(editor.Tag(), "Title", Text(keep ? "kept" : "not kept"));
    ASSERT_TRUE(editor.Save(&error)) << error;
    if (keep) {
      EXPECT_TRUE(fs::last_write_time(path) == old);
    } else {
      EXPECT_GT(fs::last_write_time(path), old + std::chrono::hours(24 * 300));
    }
    const std::vector<Item> items = tag_test::ReadItems(path);
    const Item* title = Find(items, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->value, Text(keep ? "kept" : "not kept"));
  }
}

TEST_F(TagEditorTest, AWriteStoppedAnywhereCostsAtMostTheTag) {
  const Bytes trailing = Text("trailing chunk");
  const ApeFileRecipe recipes[] = {
      ApeFileRecipe(20000).Terminating(trailing),
      ApeFileRecipe(20000).Version(3950).Terminating(trailing).Tail(Id3v1Bytes()),
  };
  int n = 0;
  for (const ApeFileRecipe& recipe : recipes) {
    const std::string tagged = tag_test::MakeApeFile(dir_, "t" + std::to_string(n++) + ".ape", pcm_, recipe);
    const int64_t audioEnd = static_cast<int64_t>(ReadFileBytes(tagged).size() - recipe.tail.size());
    const Audio before = AudioOf(tagged, audioEnd);
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(tagged.c_str(), &error)) << error;
      Set(editor.Tag(), "Title", Text("First"));
      ASSERT_TRUE(editor.Save(&error)) << error;
    }
    const Bytes taggedBytes = ReadFileBytes(tagged);
    // The new tag: header, three items, footer, and the ID3v1 tag.
    const Bytes comment(3000, 'c');
    const size_t closing = 32 + (recipe.tail.empty() ? 0 : 128);
    for (size_t stop : {size_t{0}, closing - 1, closing, closing + 1, closing + 8, closing + 32, closing + 40,
                        closing + 1500, closing + 3100}) {
      const std::string label = recipe.Label() + ", stopped after " + std::to_string(stop);
      const std::string path = dir_.Path("stopped.ape");
      WriteFileBytes(path, taggedBytes);
      {
        ape::ApeTagEditor editor;
        std::string error;
        ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
        Set(editor.Tag(), "Title", Text("Second"));
        Set(editor.Tag(), "Comment", comment);
        Set(editor.Tag(), "Year", Text("2024"));
        editor.StopSaveAfter(static_cast<int64_t>(stop));
        EXPECT_FALSE(editor.Save(&error)) << label;
        EXPECT_NE(error.find("stopped"), std::string::npos) << label;
      }
      ExpectSameAudio(before, path, audioEnd, label);
      // The next edit finds the audio's end as before and writes the tag.
      {
        ape::ApeTagEditor editor;
        std::string error;
        ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
        EXPECT_EQ(editor.AudioEnd(), audioEnd) << label;
        Set(editor.Tag(), "Title", Text("Second"));
        ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
      }
      ExpectSameAudio(before, path, audioEnd, label);
      const std::vector<Item> items = tag_test::ReadItems(path);
      ASSERT_NE(Find(items, "Title"), nullptr) << label;
      EXPECT_EQ(Find(items, "Title")->value, Text("Second")) << label;
    }
  }
}

TEST_F(TagEditorTest, ReadOnlyItemsKeepTheirFlagAndRefuseChanges) {
  fixture::ApeTagBytes old;
  old.withHeader = true;
  old.fields = {{"Locked", fixture::TextValue("fixed"), ape::ApeTagField::ReadOnly}};
  const std::string path = tag_test::MakeApeFile(dir_, "ro.ape", pcm_, ApeFileRecipe(3000).Tail(old.Build()));
  {
    ape::ApeTagEditor editor;
    std::string error;
    ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
    EXPECT_EQ(editor.Tag().StoreField(u"LOCKED", "new", 3), -1);
    Set(editor.Tag(), "Title", Text("T"));
    ASSERT_TRUE(editor.Save(&error)) << error;
  }
  const std::vector<Item> items = tag_test::ReadItems(path);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (Item{"Locked", Text("fixed"), ape::ApeTagField::ReadOnly}));
}

TEST_F(TagEditorTest, FilesThatCannotBeEditedSafelyAreRefusedUntouched) {
  const std::string good = tag_test::MakeApeFile(dir_, "good.ape", pcm_, ApeFileRecipe(5000));
  // Two frames in the older layout.
  const std::string legacy = tag_test::MakeApeFile(dir_, "legacy.ape", pcm_, ApeFileRecipe(300000).Version(3950));
  const Bytes goodBytes = ReadFileBytes(good);
  const Bytes legacyBytes = ReadFileBytes(legacy);
  int64_t lastFrame = 0;
  {
    int32_t openError = 0;
    ape::ApeInfo info(&openError, ape::Utf8ToWide(legacy.c_str()).get());
    ASSERT_EQ(openError, 0);
    ASSERT_EQ(info.GetInfo(ape::InfoId::TotalFrames), 2);
    lastFrame = info.GetInfo(ape::InfoId::SeekByte, 1);
  }
  fixture::ApeTagBytes huge;
  huge.fields = {{"Title", fixture::TextValue("x")}};
  huge.sizeField = 100000000;  // larger than the file
  fixture::ApeTagBytes fine;
  fine.fields = {{"Title", fixture::TextValue("x")}};
  auto with = [](Bytes bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes;
  };
  auto cut = [](Bytes bytes, size_t n) {
    bytes.resize(bytes.size() - n);
    return bytes;
  };
  struct Case {
    const char* label;
    Bytes bytes;
    const char* reason;
  };
  const Case cases[] = {
      {"cut_short", cut(goodBytes, 10), "cut short"},
      {"junk_after_the_audio", with(goodBytes, Text("junk!!!")), "7 bytes after the audio"},
      {"junk_between_audio_and_tag", with(goodBytes, with(Text("junk"), fine.Build())), "4 bytes after the audio"},
      {"tag_larger_than_the_file", with(goodBytes, huge.Build()), "damaged APE tag"},
      {"legacy_tag_larger_than_the_file", with(legacyBytes, huge.Build()), "damaged APE tag"},
      {"legacy_cut_before_the_last_frame", cut(legacyBytes, legacyBytes.size() - static_cast<size_t>(lastFrame)),
       "cut short"},
      {"not_ape", Text("RIFF....WAVEfmt this is no APE file at all"), "not an APE file"},
  };
  for (const Case& c : cases) {
    const std::string path = dir_.Path(std::string(c.label) + ".ape");
    WriteFileBytes(path, c.bytes);
    ape::ApeTagEditor editor;
    std::string error;
    EXPECT_FALSE(editor.Open(path.c_str(), &error)) << c.label;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.label << ": " << error;
    EXPECT_EQ(ReadFileBytes(path), c.bytes) << c.label;
  }
  ape::ApeTagEditor editor;
  std::string error;
  EXPECT_FALSE(editor.Open(dir_.path().c_str(), &error));
  EXPECT_FALSE(editor.Open(dir_.Path("missing.ape").c_str(), &error));
}

TEST_F(TagEditorTest, ATagThatWasNotReadWholeIsReported) {
  fixture::ApeTagBytes twice;
  twice.fields = {{"Title", fixture::TextValue("a")}, {"TITLE", fixture::TextValue("b")}};
  const std::string path = tag_test::MakeApeFile(dir_, "twice.ape", pcm_, ApeFileRecipe(3000).Tail(twice.Build()));
  ape::ApeTagEditor editor;
  std::string error;
  ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
  EXPECT_FALSE(editor.TagReadWhole());
}

}  // namespace
