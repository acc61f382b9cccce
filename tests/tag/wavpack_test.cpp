// The APE tag is the same block at the end of a WavPack file: WavPack's own
// tools (an independent implementation of the tag) read the tags we write,
// and we read the tags they write, item for item.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_writer.h"
#include "ape/container/text_convert.h"
#include "tests/tag/tag_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using tag_test::Bytes;
using tag_test::Item;
using tag_test::Quote;
using tag_test::Shell;
using tag_test::Text;
using tag_test::ToolRun;

// Text of `bytes` bytes in lines, every byte value from space to tilde.
std::string LongText(size_t bytes) {
  std::string out;
  // The step of 7 shares no factor with 95, so i * 7 % 95 runs through all 95 printable values
  // before repeating: i = 1 gives code 39, and i = 14 gives 98 % 95 = 3, code 35. Every 77th byte
  // is a newline, which makes lines of 76 characters. The result is the same on each run and
  // exactly `bytes` long.
  for (size_t i = 0; out.size() < bytes; ++i) out += (i % 77 == 76) ? '\n' : static_cast<char>(' ' + i * 7 % 95);
  return out;
}

// Each test gets its own fixture object and so its own song.wav and plain.wv. The tests derive
// ours.wv and theirs.wv from plain.wv and leave song.wav as the reference for the decoded audio.
class WavPackTagTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Joined with &&, the command fails as soon as one tool is missing. A skip raised in SetUp
    // also keeps the test body from running.
    if (Shell(dir_, "command -v wvtag && command -v wvunpack && command -v wavpack").status != 0) {
      GTEST_SKIP() << "WavPack's tools are not installed (scripts/setup.sh installs wavpack)";
    }
    // Only the first 60000 samples of each channel are decoded, which keeps the encoding short. A
    // failed ASSERT here ends SetUp, and the test body is then not run.
    ToolRun run = Shell(dir_, "flac -d -s -f --until=60000 -o song.wav /usr/share/sonic-pi/samples/loop_amen.flac");
    ASSERT_EQ(run.status, 0) << run.err;
    run = Shell(dir_, "wavpack -q -y song.wav -o plain.wv");
    ASSERT_EQ(run.status, 0) << run.err;
  }

  // "Name: value" lines of wvtag -l (or wvunpack -ss) after the item count.
  static std::map<std::string, std::string> Listed(const std::string& out) {
    std::map<std::string, std::string> items;
    std::istringstream lines(out);
    std::string line;
    // Lines ahead of the item header describe the audio and can also look like "name: value", so
    // nothing is collected until the header has been seen.
    bool inTag = false;
    while (std::getline(lines, line)) {
      // rfind with start position 0 can match only at the beginning of the line, so this is a
      // prefix test.
      if (line.rfind("APEv2 tag items:", 0) == 0) {
        inTag = true;
        continue;
      }
      // The first ": " splits the line, so a later colon stays in the value. Padding after the
      // colon is skipped: in "Title:   x" the colon is at 5 and the value starts at 9.
      const size_t colon = line.find(": ");
      if (!inTag || colon == std::string::npos) continue;
      const size_t value = line.find_first_not_of(' ', colon + 1);
      // A line with only spaces after the colon gives an empty value. A repeated name overwrites
      // the earlier entry, so the map's size counts distinct names.
      items[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
    }
    return items;
  }

  TempDir dir_;
};

TEST_F(WavPackTagTest, WavPackReadsTheTagsWeWrite) {
  // These 15 bytes contain zeros, the first at index 4, so code that treated the picture as a C
  // string would cut it short.
  const Bytes cover = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 1, 0, 0xFF, 0xD9};
  const std::string comment = "first line\nsecond line";
  const std::string longText = LongText(300000);
  ape::ApeTag table(nullptr);
  // StoreField takes a pointer and a byte count. An ASSERT returns from the enclosing function,
  // which must be void, so here it leaves the lambda and marks the test as failed.
  auto store = [&table](const char16_t* name, const Bytes& value, int32_t flags = 0) {
    ASSERT_EQ(table.StoreField(name, value.data(), static_cast<int32_t>(value.size()), flags), 0);
  };
  store(u"Title", Text("Caf\xC3\xA9 \xE2\x99\xAB"));
  // The empty third value must survive as a value of its own. It appears in the listing as two
  // backslashes in a row.
  store(u"Artist", ape::JoinTextValues({"One", "Two", "", "Four"}));
  store(u"Comment", Text(comment));
  store(u"Long", Text(longText));
  // Only this item passes a type flag; the others keep the default 0 and are listed as text.
  store(u"Cover Art (Front)", ape::BinaryItemValue("front.jpg", cover), ape::TagItemType::Binary);
  Bytes tag;
  std::string error;
  ASSERT_TRUE(ape::BuildApeTag(table, &tag, &error)) << error;
  // The tag is appended behind the encoded bytes, which stay as wavpack wrote them. The audio
  // comparison further down depends on that.
  Bytes file = ReadFileBytes(dir_.Path("plain.wv"));
  file.insert(file.end(), tag.begin(), tag.end());
  WriteFileBytes(dir_.Path("ours.wv"), file);

  // Both tools print the same kind of item list, so one parser and one set of expectations serve
  // them. The UTF-8 locale lets them print the title's accented letter and note sign unconverted.
  for (const char* lister : {"wvtag -l ours.wv", "wvunpack -ss ours.wv"}) {
    const ToolRun run = Shell(dir_, std::string("LC_ALL=C.UTF-8 ") + lister);
    ASSERT_EQ(run.status, 0) << lister << ": " << run.err;
    std::map<std::string, std::string> items = Listed(run.out);
    // This check has to come before the lookups, because operator[] on a map adds an empty entry
    // for a missing name and would change the size.
    EXPECT_EQ(items.size(), 5u) << lister << ":\n" << run.out;
    EXPECT_EQ(items["Title"], "Caf\xC3\xA9 \xE2\x99\xAB") << lister;
    EXPECT_EQ(items["Artist"], "One\\Two\\\\Four") << lister;  // its way of showing several values
    // For text with line breaks the tools print a size instead of the value: 10 + 1 + 11
    // characters give "22-byte multi-line text string".
    EXPECT_EQ(items["Comment"], std::to_string(comment.size()) + "-byte multi-line text string") << lister;
    EXPECT_EQ(items["Long"], std::to_string(longText.size()) + "-byte multi-line text string") << lister;
    EXPECT_EQ(items["Cover Art (Front)"], std::to_string(cover.size()) + "-byte binary item (jpg)") << lister;
  }
  // Values and the binary data, extracted byte for byte.
  ToolRun run = Shell(dir_, "wvunpack -q -x Comment ours.wv");
  EXPECT_EQ(run.out, comment);
  run = Shell(dir_, "wvunpack -q -x Long ours.wv");
  EXPECT_EQ(run.out, longText);
  // -xx writes to a file, here the one named after the equals sign. It must hold only the picture
  // bytes, without the name "front.jpg" stored ahead of them in the item.
  run = Shell(dir_, "wvunpack -q -xx 'Cover Art (Front)=out.jpg' ours.wv");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("out.jpg")), cover);
  // The audio stays WavPack's.
  run = Shell(dir_, "wvunpack -q -y ours.wv -o back.wav && cmp song.wav back.wav");
  EXPECT_EQ(run.status, 0) << run.err;

  // WavPack edits our tag: what it did not touch reads back as we wrote it.
  run = Shell(dir_, "wvtag -q -y -w Year=1999 ours.wv");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<Item> items = tag_test::ReadItems(dir_.Path("ours.wv"));
  ASSERT_EQ(items.size(), 6u);
  // The indexes rely on order: the five items keep the places in which they were stored and Year
  // follows at index 5. Comparing a whole Item also covers its flags, 0 for text.
  EXPECT_EQ(items[1], (Item{"Artist", ape::JoinTextValues({"One", "Two", "", "Four"}), 0}));
  EXPECT_EQ(items[3].value, Text(longText));
  EXPECT_EQ(items[4].value, ape::BinaryItemValue("front.jpg", cover));
  EXPECT_EQ(items[5], (Item{"Year", Text("1999"), 0}));
}

TEST_F(WavPackTagTest, WeReadTheTagsWavPackWrites) {
  // The CR LF line ends and leading spaces would reveal trimming or newline conversion on the way
  // through the tag.
  const std::string sheet = "REM DATE 1971\r\nFILE \"album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  const std::string longText = LongText(400000);
  const std::string hugeText = LongText(1500000);  // beyond WavPack's 1 MiB default
  const Bytes cover(5000, 0x5A);
  WriteFileBytes(dir_.Path("album.cue"), Text(sheet));
  WriteFileBytes(dir_.Path("long.txt"), Text(longText));
  WriteFileBytes(dir_.Path("huge.txt"), Text(hugeText));
  WriteFileBytes(dir_.Path("cover.png"), cover);
  // A value starting with @ is read from the named file. The huge-tag option is required because
  // 1500000 bytes exceed 1048576. Single quotes keep the shell from touching the backslash in A\B.
  const ToolRun run = Shell(dir_,
                            "cp plain.wv theirs.wv && LC_ALL=C.UTF-8 wvtag -q -y --allow-huge-tags "
                            "-w 'Title=Caf\xC3\xA9 \xE2\x99\xAB' -w 'Artist=A\\B' -w 'Year=' -w Cuesheet=@album.cue "
                            "-w Long=@long.txt -w Huge=@huge.txt "
                            "--write-binary-tag 'Cover Art (Front)=@cover.png' theirs.wv");
  ASSERT_EQ(run.status, 0) << run.err;
  int32_t version = 0;
  const std::vector<Item> items = tag_test::ReadItems(dir_.Path("theirs.wv"), &version);
  EXPECT_EQ(version, 2000);
  std::map<std::string, Item> byName;
  // The map makes lookups independent of item order but would merge duplicates, so the count is
  // taken from the vector: seven items are requested and the empty Year drops out, leaving 6.
  for (const Item& item : items) byName[item.name] = item;
  EXPECT_EQ(items.size(), 6u);
  EXPECT_EQ(byName["Title"].value, Text("Caf\xC3\xA9 \xE2\x99\xAB"));
  // The backslash typed on the command line stays an ordinary character and does not split the
  // text into two values.
  EXPECT_EQ(byName["Artist"].value, Text("A\\B"));
  EXPECT_EQ(byName.count("Year"), 0u);  // an empty value removes the item
  EXPECT_EQ(byName["Cuesheet"].value, Text(sheet));
  EXPECT_EQ(byName["Long"].value, Text(longText));
  EXPECT_EQ(byName["Huge"].value, Text(hugeText));
  const Item& art = byName["Cover Art (Front)"];
  EXPECT_EQ(art.flags & ape::TagItemType::Mask, ape::TagItemType::Binary);
  const ape::BinaryItemParts parts =
      ape::SplitBinaryItem(reinterpret_cast<const char*>(art.value.data()), art.value.size());
  // Only the extension is compared, so the test does not depend on how the tool forms the rest of
  // the stored name.
  EXPECT_EQ(parts.fileName.substr(parts.fileName.size() - 4), ".png");
  EXPECT_EQ(Bytes(art.value.begin() + static_cast<std::ptrdiff_t>(parts.dataOffset), art.value.end()), cover);
}

}  // namespace
