/*
 * Tests the APE tag editor on files built in a scratch folder from one recording. The usual path
 * is Open, which reads the tag and finds where the audio ends, then changes to Tag() in memory,
 * then Save, which puts them on disk. An open editor holds its file locked, so it is closed or
 * destroyed before another is expected to open the same file. Results are judged apart from the
 * editor: by raw bytes, by decoding, or by a fresh tag reader. Two wrappers around the real file
 * make a save fail on purpose, one at a chosen step and one past a chosen size.
 */
#include "ape/container/ape_tag_editor.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ape/container/ape_info.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/editable_file.h"
#include "ape/container/file_io.h"
#include "ape/container/stopping_editable_file.h"
#include "ape/container/text_convert.h"
#include "tests/container/ape_fixture.h"
#include "tests/tag/tag_test_support.h"

namespace {

using ape::test::DecodeFile;
using ape::test::ReadFileBytes;
using ape::test::WriteFileBytes;
using tag_test::ApeFileRecipe;
using tag_test::Bytes;
using tag_test::FindItem;
using tag_test::Item;
using tag_test::Text;

// The ASSERT returns from this helper only, so after a failure the calling test goes on to its
// next line. `wide` owns the converted name and has to outlive the call that uses its raw pointer.
void Set(ape::ApeTag& tag, const std::string& name, const Bytes& value, int32_t flags = 0) {
  const auto wide = ape::Utf8ToWide(name.c_str());
  ASSERT_EQ(tag.StoreField(wide.get(), value.data(), static_cast<int32_t>(value.size()), flags), 0) << name;
}

// Hands the result of FindField straight to RemoveField, so it is meant for names the tag holds.
void Remove(ape::ApeTag& tag, const std::string& name) {
  const auto wide = ape::Utf8ToWide(name.c_str());
  ASSERT_EQ(tag.RemoveField(tag.FindField(wide.get())), 0) << name;
}

// Gives the same bytes on each call, so a test can use them as a file's tail and compare against
// them later. No genre is set, which the layout test relies on when it expects no Genre item.
Bytes Id3v1Bytes() {
  fixture::Id3v1 id3;
  id3.title = "Old Title";
  id3.artist = "Old Artist";
  id3.track = 3;
  return id3.Build();
}

// The layout test expects a save to turn this tag into version 2000 and to carry its item over.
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

// The min stops resize from padding a shorter file with zeros: a 900-byte file with audioEnd 1000
// gives a 900-byte prefix, which then differs from a 1000-byte one. The check for empty PCM keeps
// two failed decodes from passing as equal.
Audio AudioOf(const std::string& path, int64_t audioEnd) {
  Audio a{DecodeFile(path), ReadFileBytes(path)};
  EXPECT_FALSE(a.decoded.pcm.empty()) << path;
  a.prefix.resize(static_cast<size_t>(std::min<int64_t>(audioEnd, static_cast<int64_t>(a.prefix.size()))));
  return a;
}

// openError and failedFrames are held to fixed values rather than to `before`, so a file that
// decoded badly from the start is not accepted just because it still does.
void ExpectSameAudio(const Audio& before, const std::string& path, int64_t audioEnd, const std::string& label) {
  const Audio now = AudioOf(path, audioEnd);
  EXPECT_EQ(now.prefix, before.prefix) << label << ": bytes before the tag changed";
  EXPECT_EQ(now.decoded.openError, 0) << label;
  EXPECT_TRUE(now.decoded.failedFrames.empty()) << label;
  EXPECT_EQ(now.decoded.header, before.decoded.header) << label;
  EXPECT_EQ(now.decoded.pcm, before.decoded.pcm) << label;
  EXPECT_EQ(now.decoded.terminating, before.decoded.terminating) << label;
}

using TagEditorTest = tag_test::RecordingTest;

// Takes each layout through three edits, each starting from the file the previous one saved. The
// inner blocks matter: they destroy the editor before the file is read back or opened again.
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
    // MakeApeFile appends the tail after encoding, so taking its length off the file size gives
    // the audio's end: 128 bytes before the end of the file for an ID3v1 tail. Terminating data
    // counts as part of the audio here.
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
    // These guard the dereferences below, since FindItem returns nullptr for a missing item.
    ASSERT_NE(FindItem(items, "Title"), nullptr) << label;
    ASSERT_NE(FindItem(items, "Artist"), nullptr) << label;
    ASSERT_NE(FindItem(items, "Cover Art (Front)"), nullptr) << label;
    EXPECT_EQ(FindItem(items, "Title")->value, Text("Garzul \xE2\x99\xAB")) << label;
    EXPECT_EQ(FindItem(items, "Artist")->value, ape::JoinTextValues({"Sonic", "Pi"})) << label;
    EXPECT_EQ(FindItem(items, "Cover Art (Front)")->flags, ape::TagItemType::Binary) << label;
    // What the file held before is kept: the ID3v1 tag's items become APE
    // items (the ID3v1 tag stays last), an old tag's items are carried over.
    if (id3) {
      ASSERT_NE(FindItem(items, "Track"), nullptr) << label;
      EXPECT_EQ(FindItem(items, "Track")->value, Text("3")) << label;
      EXPECT_EQ(FindItem(items, "Genre"), nullptr) << label;  // undefined in the ID3v1 tag
      const Bytes now = ReadFileBytes(path);
      EXPECT_EQ(Bytes(now.end() - 128, now.end()), Id3v1Bytes()) << label;
    }
    if (recipe.tail == Ape1000Bytes()) {
      ASSERT_NE(FindItem(items, "Comment"), nullptr) << label;
      EXPECT_EQ(FindItem(items, "Comment")->value, Text("from 1000")) << label;
    }

    // Replace one, remove one.
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
      // The file now carries the tag saved above, yet the audio must be found to end at the same
      // byte.
      EXPECT_EQ(editor.AudioEnd(), audioEnd) << label;
      Set(editor.Tag(), "Title", Text("Other"));
      Remove(editor.Tag(), "Artist");
      ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
    }
    ExpectSameAudio(before, path, audioEnd, label);
    items = tag_test::ReadItems(path);
    EXPECT_EQ(FindItem(items, "Artist"), nullptr) << label;
    ASSERT_NE(FindItem(items, "Title"), nullptr) << label;
    EXPECT_EQ(FindItem(items, "Title")->value, Text("Other")) << label;

    // Remove every item: the file is what it was, without the APE tag.
    {
      ape::ApeTagEditor editor;
      std::string error;
      ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
      editor.Tag().ClearFields();
      ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
    }
    Bytes expected = original;
    // An ID3v1 tail survives clearing, so the whole original is expected. The other tail used here
    // is the version 1000 tag, which the saves replaced, so the file must stop at audioEnd;
    // without a tail the resize changes nothing.
    if (!id3) expected.resize(static_cast<size_t>(audioEnd));
    EXPECT_EQ(ReadFileBytes(path), expected) << label;
  }
}

// An edit told to keep the times gives the file back its modification time
// (to the system's resolution); one that is not leaves the time of the write.
TEST_F(TagEditorTest, KeepTimesGivesTheFileBackItsTime) {
  namespace fs = std::filesystem;
  const std::string path = tag_test::MakeApeFile(dir_, "t.ape", pcm_, ApeFileRecipe(5000));
  // 400 days back, plus 1.234567 seconds, so that the time has a fraction of a second to lose
  // where the system stores one.
  const fs::file_time_type old = fs::last_write_time(path) - std::chrono::hours(24 * 400) + std::chrono::microseconds(1234567);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    // Set again on each pass, because the pass before has edited the file.
    fs::last_write_time(path, old);
    // As the system keeps it (the Windows runtime sets whole seconds).
    const fs::file_time_type before = fs::last_write_time(path);
    ape::ApeTagEditor editor;
    std::string error;
    ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
    editor.KeepTimes(keep);
    Set(editor.Tag(), "Title", Text(keep ? "kept" : "not kept"));
    ASSERT_TRUE(editor.Save(&error)) << error;
    if (keep) {
      EXPECT_TRUE(fs::last_write_time(path) == before);
    } else {
      // A write made now is about 400 days later than `old`, so a bound of 300 days leaves a wide
      // margin and still rejects a restored time.
      EXPECT_GT(fs::last_write_time(path), old + std::chrono::hours(24 * 300));
    }
    const std::vector<Item> items = tag_test::ReadItems(path);
    const Item* title = FindItem(items, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->value, Text(keep ? "kept" : "not kept"));
  }
}

struct TagChange {
  const char* label;
  std::vector<std::pair<std::string, Bytes>> set;  // after every item is removed
  bool dropId3v1 = false;
};

// Clears first, so the resulting items depend on the change alone and not on what the file held.
// That lets the same change be applied again after a stopped edit and lead to the same tag. An
// empty `set` leaves no items.
void Apply(ape::ApeTagEditor& editor, const TagChange& change) {
  editor.Tag().ClearFields();
  for (const auto& [name, value] : change.set) Set(editor.Tag(), name, value);
  if (change.dropId3v1) editor.DropId3v1();
}

// What a reader finds: the items, and whether the file ends in an ID3v1 tag.
struct SeenTag {
  std::vector<Item> items;
  bool id3v1 = false;
  bool operator==(const SeenTag&) const = default;
};

// `io` keeps ownership and is declared before `tag`, so it is destroyed after the tag that was
// given its raw pointer.
SeenTag Seen(const std::string& path) {
  SeenTag seen{tag_test::ReadItems(path), false};
  std::unique_ptr<ape::FileIo> io(ape::CreatePlatformFileIo());
  EXPECT_EQ(io->Open(ape::Utf8ToWide(path.c_str()).get()), 0);
  ape::ApeTag tag(io.get());
  seen.id3v1 = tag.HasId3Tag();
  return seen;
}

// For each pair of a starting tag and a change, makes the whole edit once to count its steps and
// record the resulting bytes, then repeats it from the same starting bytes with a stop at each
// step, three times with a different `keep`. A whole edit of 4 steps gives 4 * 3 = 12 stopped
// ones. After each, a reader must see the old tag or the new one, and an ordinary edit must bring
// the file to exactly newBytes.
TEST_F(TagEditorTest, AnEditStoppedAtAnyStepLeavesTheOldTagOrTheNewAndTheNextEditTidiesUp) {
  const Bytes trailing = Text("trailing chunk");
  const ApeFileRecipe recipes[] = {
      ApeFileRecipe(20000).Terminating(trailing),
      ApeFileRecipe(20000).Version(3950).Terminating(trailing).Tail(Id3v1Bytes()),
  };
  const Bytes picture(5000, 'p');
  const TagChange before = {"before", {{"Title", Text("First")}, {"Artist", Text("Someone")}}};
  // Starting from `before`, these grow the tag, keep its size (Fir5t is as long as First), shrink
  // it and empty it. Starting from changes[0], the "same size" entry shrinks a large tag instead.
  const TagChange changes[] = {
      {"growing", {{"Title", Text("Second")}, {"Comment", Bytes(3000, 'c')}, {"Cover", picture}}},
      {"same size", {{"Title", Text("Fir5t")}, {"Artist", Text("Someone")}}},
      {"shrinking", {{"Title", Text("S")}}},
      {"removing every item", {}},
      {"removing every item and the ID3v1 tag", {}, true},
  };
  int n = 0;
  for (const ApeFileRecipe& recipe : recipes) {
    const std::string original = tag_test::MakeApeFile(dir_, "t" + std::to_string(n++) + ".ape", pcm_, recipe);
    const int64_t audioEnd = static_cast<int64_t>(ReadFileBytes(original).size() - recipe.tail.size());
    const Audio audio = AudioOf(original, audioEnd);
    // The second start is saved over the first in the same file. Apply clears the items and
    // neither start drops the ID3v1 tag, so nothing of the first start's items carries over.
    for (const TagChange& start : {before, changes[0]}) {
      // The file as each edit finds it, and what a reader finds in it.
      {
        ape::ApeTagEditor editor;
        std::string error;
        ASSERT_TRUE(editor.Open(original.c_str(), &error)) << error;
        Apply(editor, start);
        ASSERT_TRUE(editor.Save(&error)) << error;
      }
      const Bytes startBytes = ReadFileBytes(original);
      const SeenTag oldTag = Seen(original);
      for (const TagChange& change : changes) {
        const std::string path = dir_.Path("stopped.ape");
        // The whole edit, to learn its new tag and how many changes it makes.
        WriteFileBytes(path, startBytes);
        int steps = 0;
        {
          std::string error;
          auto file = std::make_unique<ape::StoppingEditableFile>(ape::OpenEditableFile(path.c_str(), &error), -1, 0);
          // The editor takes over the file in Open, so this raw pointer is the way to read the
          // count afterwards. It is good only while the editor holds the file, which is why
          // `steps` is taken before the block ends.
          ape::StoppingEditableFile* counter = file.get();
          ape::ApeTagEditor editor;
          ASSERT_TRUE(editor.Open(std::move(file), &error)) << error;
          Apply(editor, change);
          ASSERT_TRUE(editor.Save(&error)) << error;
          steps = counter->Changes();
        }
        const Bytes newBytes = ReadFileBytes(path);
        const SeenTag newTag = Seen(path);
        // The range ends below `steps` because a later stop would let the edit finish, and each
        // Save in this loop has to fail.
        for (int stop = 0; stop < steps; ++stop) {
          for (int keep : {0, 1, 2}) {
            const std::string label = recipe.Label() + ", " + start.label + " -> " + change.label + ", stopped at " +
                                      std::to_string(stop) + " keeping " + std::to_string(keep) + " pages";
            WriteFileBytes(path, startBytes);
            {
              std::string error;
              auto file = std::make_unique<ape::StoppingEditableFile>(ape::OpenEditableFile(path.c_str(), &error), stop, keep);
              ape::ApeTagEditor editor;
              ASSERT_TRUE(editor.Open(std::move(file), &error)) << label << ": " << error;
              Apply(editor, change);
              EXPECT_FALSE(editor.Save(&error)) << label;
              EXPECT_NE(error.find("stopped"), std::string::npos) << label << ": " << error;
            }
            ExpectSameAudio(audio, path, audioEnd, label);
            const SeenTag seen = Seen(path);
            // SeenTag includes the ID3v1 flag, so when an edit removes both tags, a file that has
            // lost only one of them matches neither side.
            EXPECT_TRUE(seen == oldTag || seen == newTag) << label;

            // The next edit finds the audio's end and that same tag, and
            // leaves nothing behind: the file is as if no edit had stopped.
            {
              ape::ApeTagEditor editor;
              std::string error;
              ASSERT_TRUE(editor.Open(path.c_str(), &error)) << label << ": " << error;
              EXPECT_EQ(editor.AudioEnd(), audioEnd) << label;
              EXPECT_EQ(seen.id3v1, editor.HasId3v1()) << label;
              // Applied even when the stopped edit already put the new tag in place, so one
              // expected result serves both outcomes.
              Apply(editor, change);
              ASSERT_TRUE(editor.Save(&error)) << label << ": " << error;
            }
            EXPECT_EQ(ReadFileBytes(path), newBytes) << label;
          }
        }
      }
    }
  }
}

// `first` stays open with an unsaved change while `second` waits, so the file must still hold its
// original bytes when the 150 ms run out. The same `second` object is then opened again, so a
// failed Open must leave an editor usable.
TEST_F(TagEditorTest, ASecondEditorWaitsForTheFirstAndGivesUpClearly) {
  const std::string path = tag_test::MakeApeFile(dir_, "locked.ape", pcm_, ApeFileRecipe(3000));
  const Bytes bytes = ReadFileBytes(path);
  ape::ApeTagEditor first;
  std::string error;
  ASSERT_TRUE(first.Open(path.c_str(), &error)) << error;
  Set(first.Tag(), "Title", Text("first"));

  ape::ApeTagEditor second;
  ape::ApeTagEditor::Options options;
  options.lockTimeoutMs = 150;
  EXPECT_FALSE(second.Open(path.c_str(), options, &error));
  EXPECT_EQ(second.LastFailure(), ape::ApeTagEditor::Failure::Locked);
  EXPECT_EQ(error, "another program is editing its tag (gave up waiting after 150 ms); nothing was changed");
  EXPECT_EQ(ReadFileBytes(path), bytes);

  // The first one's edit is read by the next editor, once it is closed.
  ASSERT_TRUE(first.Save(&error)) << error;
  first.Close();
  ASSERT_TRUE(second.Open(path.c_str(), options, &error)) << error;
  // One field means that this Open read the Title saved by `first`, not the file as it was without
  // a tag.
  ASSERT_EQ(second.Tag().GetFieldCount(), 1);
  Set(second.Tag(), "Artist", Text("second"));
  ASSERT_TRUE(second.Save(&error)) << error;
  second.Close();
  const std::vector<Item> items = tag_test::ReadItems(path);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].value, Text("first"));
  EXPECT_EQ(items[1].value, Text("second"));
}

// Writes fail past a size, with the text of a full disk.
class FullDisk final : public ape::EditableFile {
 public:
  // `room` is the largest size the file may reach, counted from its start, not the space left
  // after its present end.
  FullDisk(std::unique_ptr<ape::EditableFile> file, int64_t room) : file_(std::move(file)), room_(room) {}
  LockResult TryLock() override { return file_->TryLock(); }
  int64_t Size() override { return file_->Size(); }
  bool ReadAt(int64_t offset, void* data, size_t bytes, size_t* got) override {
    return file_->ReadAt(offset, data, bytes, got);
  }
  bool WriteAt(int64_t offset, const void* data, size_t bytes) override {
    // The limit is checked before the wrapped file is touched, so a refused write leaves no
    // partial data. With room_ 1000, 100 bytes at offset 900 pass the check and 101 do not.
    return offset + static_cast<int64_t>(bytes) <= room_ && file_->WriteAt(offset, data, bytes);
  }
  bool Truncate(int64_t size) override { return size <= room_ && file_->Truncate(size); }
  bool Flush() override { return file_->Flush(); }
  bool RestoreTimes() override { return file_->RestoreTimes(); }
  std::string LastError() const override { return "No space left on device"; }

 private:
  std::unique_ptr<ape::EditableFile> file_;
  int64_t room_;
};

TEST_F(TagEditorTest, AFullDiskKeepsTheOldTagAndSaysSoOnce) {
  const std::string path = tag_test::MakeApeFile(dir_, "full.ape", pcm_, ApeFileRecipe(3000));
  {
    ape::ApeTagEditor editor;
    std::string error;
    ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
    Set(editor.Tag(), "Title", Text("old"));
    ASSERT_TRUE(editor.Save(&error)) << error;
  }
  const Bytes bytes = ReadFileBytes(path);
  // Room is counted past the old end of the file. Failure is expected even at 5000, more than the
  // 4000-byte value itself, so a save is taken to reach further than the new value's length. Each
  // failed save must leave the file as it was, so one file serves all the passes.
  for (int64_t room : {int64_t{0}, int64_t{100}, int64_t{2000}, int64_t{5000}}) {
    std::string error;
    ape::ApeTagEditor editor;
    ASSERT_TRUE(editor.Open(std::make_unique<FullDisk>(ape::OpenEditableFile(path.c_str(), &error),
                                                      static_cast<int64_t>(bytes.size()) + room),
                            &error))
        << error;
    Set(editor.Tag(), "Comment", Bytes(4000, 'c'));
    EXPECT_FALSE(editor.Save(&error));
    EXPECT_EQ(editor.LastFailure(), ape::ApeTagEditor::Failure::Write);
    // The whole message is compared, so a reason given twice would fail.
    EXPECT_EQ(error, "cannot write the tag: No space left on device (the old tag is kept)") << room;
    EXPECT_EQ(ReadFileBytes(path), bytes) << room;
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
    // The name differs from the stored one only in case, so the refusal also shows that the lookup
    // ignores case.
    EXPECT_EQ(editor.Tag().StoreField(u"LOCKED", "new", 3), -1);
    Set(editor.Tag(), "Title", Text("T"));
    ASSERT_TRUE(editor.Save(&error)) << error;
  }
  const std::vector<Item> items = tag_test::ReadItems(path);
  ASSERT_EQ(items.size(), 2u);
  // Storing Title changes the tag around this item, which must come through with its value and
  // flag intact.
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
    // The case cut before the last frame needs a second frame; index 1 below is that frame,
    // counting from 0.
    ASSERT_EQ(info.GetInfo(ape::InfoId::TotalFrames), 2);
    lastFrame = info.GetInfo(ape::InfoId::SeekByte, 1);
  }
  fixture::ApeTagBytes huge;
  huge.fields = {{"Title", fixture::TextValue("x")}};
  huge.sizeField = 100000000;  // larger than the file
  fixture::ApeTagBytes fine;
  fine.fields = {{"Title", fixture::TextValue("x")}};
  // Both helpers take the bytes by value, so goodBytes and legacyBytes stay whole for the next
  // case. `cut` needs n to be no larger than the size.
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
  // Each reason is a piece of the message Open must give. For the legacy cut, removing size -
  // lastFrame bytes leaves exactly lastFrame: 1000 bytes with the last frame at 600 lose 400 and
  // keep 600.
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
  // A folder and a path with no file are refused too; here only the result is checked, not the
  // message.
  EXPECT_FALSE(editor.Open(dir_.path().c_str(), &error));
  EXPECT_FALSE(editor.Open(dir_.Path("missing.ape").c_str(), &error));
}

TEST_F(TagEditorTest, ATagThatWasNotReadWholeIsReported) {
  fixture::ApeTagBytes twice;
  // The names differ only in case. Open still succeeds, so TagReadWhole is what tells a caller
  // that the tag was not taken in full.
  twice.fields = {{"Title", fixture::TextValue("a")}, {"TITLE", fixture::TextValue("b")}};
  const std::string path = tag_test::MakeApeFile(dir_, "twice.ape", pcm_, ApeFileRecipe(3000).Tail(twice.Build()));
  ape::ApeTagEditor editor;
  std::string error;
  ASSERT_TRUE(editor.Open(path.c_str(), &error)) << error;
  EXPECT_FALSE(editor.TagReadWhole());
}

}  // namespace
