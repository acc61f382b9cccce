// apetool tag as a user runs it: items set, listed, exported and removed on
// files of our encoder made from real recordings, the audio decoding the
// same after every edit; refusals that leave the file as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/tag/tag_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using tag_test::Bytes;
using tag_test::Quote;
using tag_test::Shell;
using tag_test::Tool;
using tag_test::ToolRun;

// Runs the real command-line tools in a temporary folder of its own for each test. Encode leaves
// NAME.wav beside NAME.ape, and ExpectAudioIntact later uses that WAV file as the reference, so a
// test must not change or delete it. File names passed to the tools are relative to dir_; reading
// a file directly needs dir_.Path.
class ApetoolTagTest : public ::testing::Test {
 protected:
  // A WAV file of a recording's first `samples` samples (0: all of it),
  // encoded at `level` into NAME.ape.
  std::string Encode(const std::string& name, const std::string& sample, int samples, int level) {
    // Zero leaves the option out, so flac decodes the whole recording; 100 gives " --until=100".
    const std::string until = samples > 0 ? " --until=" + std::to_string(samples) : "";
    const ToolRun flac = Shell(dir_, "flac -d -s -f" + until + " -o " + Quote(name + ".wav") +
                                         " /usr/share/sonic-pi/samples/" + sample);
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function that
    // returns void. After a failure here the encoder still runs and reports its own error.
    EXPECT_EQ(flac.status, 0) << "flac: " << flac.err;
    const ToolRun encode = Shell(dir_, Tool() + " encode -q --level " + std::to_string(level) + " " +
                                           Quote(name + ".wav") + " -o " + Quote(name + ".ape"));
    EXPECT_EQ(encode.status, 0) << encode.err;
    return name + ".ape";
  }

  // The arguments reach the shell as they stand, so callers must quote values with spaces or
  // special characters themselves.
  ToolRun Tag(const std::string& args) { return Shell(dir_, Tool() + " tag " + args); }

  // The file decodes to its WAV file byte for byte and verifies.
  void ExpectAudioIntact(const std::string& ape, const std::string& label) {
    // -f lets repeated calls in one test overwrite check.wav.
    const ToolRun decode = Shell(dir_, Tool() + " decode -q -f " + Quote(ape) + " -o check.wav");
    EXPECT_EQ(decode.status, 0) << label << ": " << decode.err;
    // Swaps the last four characters, "song.ape" to "song.wav", so the name must end in a
    // four-character extension.
    const std::string wav = ape.substr(0, ape.size() - 4) + ".wav";
    EXPECT_EQ(ReadFileBytes(dir_.Path("check.wav")), ReadFileBytes(dir_.Path(wav))) << label;
    const ToolRun verify = Shell(dir_, Tool() + " verify -q " + Quote(ape));
    EXPECT_EQ(verify.status, 0) << label << ": " << verify.out << verify.err;
  }

  TempDir dir_;
};

// Each step works on the tag the step before it left: set, list, export, change, remove all.
// Moving a step changes what the later ones should print.
TEST_F(ApetoolTagTest, SetListExportRemoveOnFilesOfSeveralSizes) {
  struct Case {
    const char* sample;
    int samples;
    int level;
  };
  const Case cases[] = {
      {"loop_amen.flac", 100, 1000},
      {"loop_amen.flac", 0, 2000},
      {"loop_garzul.flac", 200000, 3000},
      {"ambi_sauna.flac", 0, 4000},
  };
  // These 13 bytes include zeros and 0xFF, which is never valid in UTF-8, so treating the value as
  // text would damage it. The listing and the JSON below both expect the size 13.
  WriteFileBytes(dir_.Path("cover.jpg"), Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F', 0, 0xFF, 0xD9});
  int n = 0;
  for (const Case& c : cases) {
    const std::string label = std::string(c.sample) + " " + std::to_string(c.samples);
    const std::string ape = Encode("f" + std::to_string(n++), c.sample, c.samples, c.level);
    // Taken before the first edit, to compare with the file once its whole tag is removed again.
    const Bytes untagged = ReadFileBytes(dir_.Path(ape));

    // "artist" adds a second value to the item "Artist" instead of making a new one: names match
    // in any case, and the first spelling stays.
    ToolRun run = Tag("--set 'Title=Caf\xC3\xA9 Song' --set Artist=One --set artist=Two --set Track=3/12 "
                      "--set 'Album Artist=Someone' --set-binary 'Cover Art (Front)=cover.jpg' " + Quote(ape));
    ASSERT_EQ(run.status, 0) << label << ": " << run.err;
    EXPECT_EQ(run.out, "") << label;
    ExpectAudioIntact(ape, label);

    run = Tag(Quote(ape));
    EXPECT_EQ(run.status, 0) << label << ": " << run.err;
    // One line for each value, so the five items print six lines; a binary item shows its size and
    // file name instead of its bytes.
    EXPECT_EQ(run.out,
              "Title=Caf\xC3\xA9 Song\nArtist=One\nArtist=Two\nTrack=3/12\nAlbum Artist=Someone\n"
              "Cover Art (Front)=<13 bytes from cover.jpg>\n")
        << label;

    // apetool info shows several values joined.
    run = Shell(dir_, Tool() + " info " + Quote(ape));
    EXPECT_NE(run.out.find("\n  Artist: One; Two\n"), std::string::npos) << label << ": " << run.out;

    run = Tag("--json " + Quote(ape));
    ASSERT_EQ(run.status, 0) << label << ": " << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["tag"], "APE 2000") << label;
    // Stops the test before the indexing below, because operator[] on a const json does not check
    // that the element exists. Index 1 is Artist and index 4 the cover, in the order they were
    // set.
    ASSERT_EQ(json["items"].size(), 5u) << label;
    EXPECT_EQ(json["items"][1]["values"], nlohmann::json({"One", "Two"})) << label;
    EXPECT_EQ(json["items"][4]["type"], "binary") << label;
    EXPECT_EQ(json["items"][4]["size"], 13) << label;

    // n was already raised when the file was named, so the first round pairs f0.ape with out1.jpg.
    const std::string out = "out" + std::to_string(n) + ".jpg";
    run = Tag("--export 'Cover Art (Front)=" + out + "' --export artist=- " + Quote(ape));
    EXPECT_EQ(run.status, 0) << label << ": " << run.err;
    EXPECT_EQ(run.out, "One\nTwo\n") << label;
    EXPECT_EQ(ReadFileBytes(dir_.Path(out)), ReadFileBytes(dir_.Path("cover.jpg"))) << label;
    // An existing export is kept unless -f.
    run = Tag("--export 'Cover Art (Front)=" + out + "' " + Quote(ape));
    EXPECT_EQ(run.status, 1) << label;
    EXPECT_NE(run.err.find(out), std::string::npos) << run.err;
    EXPECT_EQ(Tag("-f --export 'Cover Art (Front)=" + out + "' " + Quote(ape)).status, 0) << label;

    // An empty value removes the item, so Track goes as well as both Artist values. Title is
    // replaced in place and stays first in the list.
    run = Tag("--remove Artist --set Title=Other --set Track= -l " + Quote(ape));
    EXPECT_EQ(run.status, 0) << label << ": " << run.err;
    EXPECT_EQ(run.out, "Title=Other\nAlbum Artist=Someone\nCover Art (Front)=<13 bytes from cover.jpg>\n") << label;
    ExpectAudioIntact(ape, label);

    run = Tag("--remove-all " + Quote(ape));
    EXPECT_EQ(run.status, 0) << label << ": " << run.err;
    // Byte for byte the file from before tagging, so removing the tag leaves nothing behind at the
    // end of the file.
    EXPECT_EQ(ReadFileBytes(dir_.Path(ape)), untagged) << label;
    EXPECT_EQ(Tag(Quote(ape)).out, "(no tag)\n") << label;
  }
}

TEST_F(ApetoolTagTest, RefusalsLeaveTheFileAsItWas) {
  const std::string ape = Encode("song", "loop_amen.flac", 20000, 2000);
  // Gives the file a tag that a refused edit could lose; every case is compared with this same
  // state.
  ASSERT_EQ(Tag("--set Title=Kept " + Quote(ape)).status, 0);
  const Bytes tagged = ReadFileBytes(dir_.Path(ape));
  // 17 << 20 is 17825792 bytes, enough to be refused for its size.
  WriteFileBytes(dir_.Path("huge.bin"), Bytes(size_t{17} << 20, 0xAA));
  struct Case {
    const char* label;
    std::string args;
    const char* message;
  };
  // The export case also carries a valid --set Year=2000: the missing item must stop that edit
  // too. printf makes bytes that are awkward to write in the command, such as \377, which cannot
  // occur in UTF-8.
  const Case cases[] = {
      {"one_letter_name", "--set A=x", "at least 2 characters"},
      {"reserved_name", "--set tag=x", "reserved names"},
      {"non_ascii_name", "--set 'K\xC3\xBCnstler=x'", "only ASCII"},
      {"control_character_in_name", "--set \"$(printf 'Ta\\tb=x')\"", "only ASCII"},
      {"value_not_utf8", "--set \"$(printf 'Title=\\377')\"", "not UTF-8 text"},
      {"missing_binary_file", "--set-binary 'Cover Art (Front)=missing.jpg'", "missing.jpg"},
      {"binary_larger_than_a_tag", "--set-binary 'Cover Art (Front)=huge.bin'", "larger than a tag holds"},
      {"export_of_a_missing_item", "--set Year=2000 --export Genre=genre.txt", "no item 'Genre'"},
      {"no_assignment", "--set Title", "NAME=VALUE"},
  };
  for (const Case& c : cases) {
    const ToolRun run = Shell(dir_, Tool() + " tag " + c.args + " " + Quote(ape));
    EXPECT_EQ(run.status, 1) << c.label;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.label << ": " << run.err;
    // The first line end must be the last character, so the message is exactly one line. An empty
    // message would give npos on both sides, but the check above has already failed then.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << c.label << ": one line: " << run.err;
    EXPECT_EQ(ReadFileBytes(dir_.Path(ape)), tagged) << c.label;
  }
}

TEST_F(ApetoolTagTest, DamagedFilesAreRefusedAndOthersInTheCallStillDone) {
  const std::string good = Encode("good", "loop_amen.flac", 5000, 2000);
  Bytes bytes = ReadFileBytes(dir_.Path(good));
  // A footer that claims a tag larger than the file.
  Bytes footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, 0, 0, 0, 0x10, 1, 0, 0, 0};
  // Fills the footer up to its 32 bytes. The size field, 00 00 00 10 in little-endian order,
  // claims 268435456 bytes.
  footer.resize(32, 0);
  Bytes damaged = bytes;
  damaged.insert(damaged.end(), footer.begin(), footer.end());
  WriteFileBytes(dir_.Path("damaged.ape"), damaged);
  // The file has no tag yet, so the missing 100 bytes come from the audio file itself.
  Bytes cut(bytes.begin(), bytes.end() - 100);
  WriteFileBytes(dir_.Path("cut.ape"), cut);

  // The good file stands last, so it is only tagged if the two failures before it do not end the
  // run; the exit status is still 1.
  const ToolRun run = Tag("--set Title=T damaged.ape cut.ape good.ape");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("apetool tag: damaged.ape: cannot edit the tag: the file ends in a damaged APE tag"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("apetool tag: cut.ape: cannot edit the tag: the file is cut short"), std::string::npos)
      << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("damaged.ape")), damaged);
  EXPECT_EQ(ReadFileBytes(dir_.Path("cut.ape")), cut);
  EXPECT_EQ(Tag("good.ape").out, "Title=T\n");

  // A read-only item refuses changes; other items of the file still change.
  Bytes readOnly = bytes;
  // A value length of 5, flags with the read-only bit set, the name with its terminating zero,
  // then the value: 4 + 4 + 5 + 5 = 18 bytes.
  const Bytes item = {5, 0, 0, 0, 1, 0, 0, 0, 'L', 'o', 'c', 'k', 0, 'f', 'i', 'x', 'e', 'd'};
  // The size field counts the items and the footer, 18 + 32 = 50. Only its lowest byte is filled
  // in, so the sum must stay below 256; the cast is needed because braces do not allow narrowing.
  Bytes tag = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X', 0xD0, 0x07, 0, 0, static_cast<uint8_t>(item.size() + 32), 0, 0, 0,
               1, 0, 0, 0};
  tag.resize(32, 0);
  // The item goes before the footer, because a tag without a header is found from the end of the
  // file.
  readOnly.insert(readOnly.end(), item.begin(), item.end());
  readOnly.insert(readOnly.end(), tag.begin(), tag.end());
  WriteFileBytes(dir_.Path("locked.ape"), readOnly);
  ToolRun locked = Tag("--set Lock=new locked.ape");
  EXPECT_EQ(locked.status, 1);
  EXPECT_NE(locked.err.find("the item 'Lock' is read-only"), std::string::npos) << locked.err;
  EXPECT_EQ(Tag("--remove LOCK locked.ape").status, 1);
  // Checked after both refusals: neither the set nor the remove, spelled in another case, may have
  // written anything.
  EXPECT_EQ(ReadFileBytes(dir_.Path("locked.ape")), readOnly);
  locked = Tag("--set Title=T -l locked.ape");
  EXPECT_EQ(locked.status, 0) << locked.err;
  EXPECT_EQ(locked.out, "Lock=fixed [read-only]\nTitle=T\n");
}

// The removes run before the sets, wherever each stands on the command line,
// so a name both removed and set ends up with the new value alone.
TEST_F(ApetoolTagTest, RemovesRunBeforeSets) {
  const std::string ape = Encode("song", "loop_amen.flac", 5000, 2000);
  struct Case {
    const char* args;
    const char* listed;
  };
  // In the second case the old item is gone before the set, so the name takes the new spelling
  // "title" and moves behind Artist. The fourth shows that removing an item that --remove-all
  // already took is no error, and the last that an empty value adds nothing.
  const Case cases[] = {
      {"--remove Title --set Title=New", "Artist=Old\nTitle=New\n"},
      {"--set title=New --remove TITLE", "Artist=Old\ntitle=New\n"},
      {"--remove Title --set Title=A --set Title=B", "Artist=Old\nTitle=A\nTitle=B\n"},
      {"--remove-all --remove Artist --set Artist=New", "Artist=New\n"},
      {"--remove Title --set Title=", "Artist=Old\n"},
  };
  for (const Case& c : cases) {
    // Puts the same two items back before each case, so the cases do not depend on each other's
    // results.
    ASSERT_EQ(Tag("--remove-all --set Title=Old --set Artist=Old " + Quote(ape)).status, 0);
    const ToolRun run = Tag(std::string(c.args) + " -l " + Quote(ape));
    EXPECT_EQ(run.status, 0) << c.args << ": " << run.err;
    EXPECT_EQ(run.out, c.listed) << c.args;
  }
  ExpectAudioIntact(ape, "after the edits");
}

// An item exported to standard output ends in a line end, as a printed line
// does (one already there is not doubled); a file gets the value exactly.
TEST_F(ApetoolTagTest, ExportsToStandardOutputEndInALineEnd) {
  const std::string ape = Encode("song", "loop_amen.flac", 5000, 2000);
  // Quote carries the line ends inside the comment through the shell as part of one argument.
  ASSERT_EQ(Tag("--set Title=One --set Artist=A --set Artist=B --set " + Quote("Comment=two\nlines\n") + " " + Quote(ape))
                .status,
            0);
  struct Case {
    const char* item;
    const char* out;   // on standard output
    const char* file;  // in a file
  };
  // Several values are joined by line ends with none after the last, so Artist is "A\nB" in a file
  // and gains the final one only on standard output.
  const Case cases[] = {
      {"Title", "One\n", "One"},
      {"Artist", "A\nB\n", "A\nB"},
      {"Comment", "two\nlines\n", "two\nlines\n"},
  };
  for (const Case& c : cases) {
    ToolRun run = Tag(std::string("--export ") + c.item + "=- " + Quote(ape));
    EXPECT_EQ(run.status, 0) << c.item << ": " << run.err;
    EXPECT_EQ(run.out, c.out) << c.item;
    // -f is needed because every case exports to the same item.txt.
    run = Tag(std::string("-f --export ") + c.item + "=item.txt " + Quote(ape));
    EXPECT_EQ(run.status, 0) << c.item << ": " << run.err;
    EXPECT_EQ(ReadFileBytes(dir_.Path("item.txt")), tag_test::Text(c.file)) << c.item;
  }
}

// --keep-time keeps an edited file's modification time, as metaflac's
// --preserve-modtime does; without it the file gets the time of the edit.
TEST_F(ApetoolTagTest, KeepTimeKeepsTheModificationTime) {
  const std::string ape = Encode("song", "loop_amen.flac", 5000, 2000);
  // The half second shows that the fraction is kept too; restoring whole seconds only would fail
  // the comparison.
  const std::string stamp = "touch -d '2001-02-03 04:05:06.5' " + Quote(ape) + " && ";
  // Joined by &&, so stat runs only after a successful edit, and a failed edit's status is the one
  // the test sees.
  const std::string time = " && stat -c %y " + Quote(ape);
  const std::string old = "2001-02-03 04:05:06.500000000";
  // Covers setting, removing and clearing, each with and without the option. Data=song.wav stores
  // the whole WAV file, so one edit also makes the tag much larger.
  const struct {
    const char* kept;
    const char* notKept;
  } edits[] = {
      {"--set Title=T", "--set Title=U"},
      {"--remove Title", "--set-binary Data=song.wav"},
      {"--remove-all --set Artist=A", "--remove-all"},
  };
  for (const auto& e : edits) {
    ToolRun run = Shell(dir_, stamp + Tool() + " tag --keep-time " + e.kept + " " + Quote(ape) + time);
    EXPECT_EQ(run.status, 0) << e.kept << ": " << run.err;
    // Compares only the start of the output, because stat prints the time zone after the time.
    EXPECT_EQ(run.out.rfind(old, 0), 0u) << e.kept << ": " << run.out;
    // The stamp is set again first, so this edit also starts from the old time and any change
    // comes from the edit.
    run = Shell(dir_, stamp + Tool() + " tag " + e.notKept + " " + Quote(ape) + time);
    EXPECT_EQ(run.status, 0) << e.notKept << ": " << run.err;
    EXPECT_EQ(run.out.rfind("2001-", 0), std::string::npos) << e.notKept << ": " << run.out;
  }
  ExpectAudioIntact(ape, "after the edits");
}

TEST_F(ApetoolTagTest, SeveralFilesListedAndExportedByName) {
  const std::string a = Encode("a", "loop_amen.flac", 3000, 2000);
  const std::string b = Encode("b", "loop_garzul.flac", 3000, 2000);
  ASSERT_EQ(Tag("--set Title=Same a.ape b.ape").status, 0);
  // With more than one file, each line starts with the name of its file.
  EXPECT_EQ(Tag("a.ape b.ape").out, "a.ape:Title=Same\nb.ape:Title=Same\n");
  // One output name for two files would have the second export replace the first, so the call is
  // refused and the message points to %f.
  ToolRun run = Tag("--export Title=title.txt a.ape b.ape");
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("%f"), std::string::npos) << run.err;
  // %f stands for the file's name without its extension: a.ape exports to a.txt.
  run = Tag("--export Title=%f.txt a.ape b.ape");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir_.Path("a.txt")), tag_test::Text("Same"));
  EXPECT_EQ(ReadFileBytes(dir_.Path("b.txt")), tag_test::Text("Same"));
}

TEST_F(ApetoolTagTest, EncodeWritesTheTagWithTheFile) {
  // Only the WAV file is made here, since the encode command itself is under test; song.wav also
  // serves as the reference for ExpectAudioIntact.
  const ToolRun flac =
      Shell(dir_, "flac -d -s -f --until=30000 -o song.wav /usr/share/sonic-pi/samples/loop_amen.flac");
  ASSERT_EQ(flac.status, 0) << flac.err;
  struct Case {
    const char* sheet;
    const char* line;  // a line of the sheet as UTF-8
  };
  // A sheet in UTF-16 with its byte-order mark, as some players save them.
  Bytes utf16 = {0xFF, 0xFE};
  // Each character is below 256, so its byte followed by a zero is its UTF-16 little-endian form:
  // \xF8 becomes F8 00. The literal is split before "d", which would otherwise be read as another
  // hex digit of the escape.
  for (const char c : std::string("TITLE \"Sm\xF8rrebr\xF8" "d\"\r\nFILE \"a.wav\" WAVE\r\n")) {
    utf16.push_back(static_cast<uint8_t>(c));
    utf16.push_back(0);
  }
  WriteFileBytes(dir_.Path("utf16.cue"), utf16);
  // The expected lines are UTF-8 whatever the sheet's encoding was, and the last one keeps its CR
  // LF. A null line leaves only the checks for a FILE line and for the dropped mark.
  const Case cases[] = {
      {"cuesheetnet_1252.cue", "    TITLE \"Wond\xE2\x80\x99ring Aloud\""},  // Windows-1252 text
      {"cuesheetnet_utf8_bom.cue", nullptr},                                 // UTF-8, the mark dropped
      {"utf16.cue", "TITLE \"Sm\xC3\xB8rrebr\xC3\xB8" "d\"\r\n"},
  };
  for (const Case& c : cases) {
    const bool shared = std::string(c.sheet) != "utf16.cue";
    // The shared sheets are skipped where their folder is not available; the UTF-16 sheet is made
    // by the test and runs everywhere.
    if (shared && tag_test::CueSamplesDir().empty()) continue;
    const std::string sheet = shared ? tag_test::CueSamplesDir() + "/" + c.sheet : dir_.Path(c.sheet);
    // -f because each case writes song.ape again.
    const ToolRun encode = Shell(dir_, Tool() + " encode -q -f --tag Artist=One -T artist=Two --tag 'Album=A Live' " +
                                           "--cuesheet " + Quote(sheet) + " song.wav -o song.ape");
    ASSERT_EQ(encode.status, 0) << c.sheet << ": " << encode.err;
    const ToolRun list = Tag("--json song.ape");
    const nlohmann::json json = nlohmann::json::parse(list.out);
    // Two Artist values share one item, so with Album and Cuesheet there are three.
    ASSERT_EQ(json["items"].size(), 3u) << list.out;
    EXPECT_EQ(json["items"][0]["name"], "Artist");
    EXPECT_EQ(json["items"][0]["values"], nlohmann::json({"One", "Two"}));
    EXPECT_EQ(json["items"][1]["values"], nlohmann::json({"A Live"}));
    EXPECT_EQ(json["items"][2]["name"], "Cuesheet");
    const std::string text = json["items"][2]["values"][0];
    EXPECT_NE(text.find("FILE \""), std::string::npos) << c.sheet;
    // The text must not begin with the UTF-8 byte-order mark, whichever encoding the sheet came
    // in.
    EXPECT_NE(text.compare(0, 3, "\xEF\xBB\xBF"), 0) << c.sheet;
    if (c.line != nullptr) {
      EXPECT_NE(text.find(c.line), std::string::npos) << c.sheet;
    }
    ExpectAudioIntact("song.ape", c.sheet);
  }
  // Refused before anything is written.
  for (const char* args : {"--tag A=b", "--tag Title", "--cuesheet missing.cue", "--cuesheet song.wav"}) {
    // The four cases are a name that is too short, a missing "=", a sheet that does not exist and
    // a file that is not text. All use new.ape, which nothing else writes, so finding it means a
    // refused run created it.
    const ToolRun run = Shell(dir_, Tool() + " encode -q " + args + " song.wav -o new.ape");
    EXPECT_EQ(run.status, 1) << args;
    EXPECT_FALSE(ape::test::FileExists(dir_.Path("new.ape"))) << args;
  }
}

}  // namespace
