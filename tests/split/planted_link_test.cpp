// Symbolic links planted in a split's output folder, where the sheet's
// names put the tracks: nothing is written through one unless -f, and then
// only over a file of the kind the split writes; links among the folders
// a name template makes are refused even with -f. Whatever is refused,
// nothing of the album is written and what the links lead to is as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/split/split_job.h"
#include "tests/codec/codec_test_support.h"

namespace {

using ape::test::ReadFileBytes;
using ape::test::TempDir;
using ape::test::WriteFileBytes;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class PlantedLinks : public ::testing::Test {
 protected:
  void SetUp() override {
    const Bytes pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 3 * 44100);
    ASSERT_EQ(ape::test::EncodeFile(dir_.Path("album.ape"), pcm, ape::test::PcmFormat(16, 2), {}), 0);
    WriteFileBytes(dir_.Path("album.cue"),
                   Text("PERFORMER \"Band\"\nFILE \"album.ape\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                        "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:00\n"));
    ASSERT_EQ(mkdir(dir_.Path("out").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(dir_.Path("elsewhere").c_str(), 0700), 0);
  }

  struct Outcome {
    ape::JobResult result;
    std::string messages;  // the tracks' and the result's
  };
  Outcome Split(bool force, const std::string& nameTemplate = "%n - %t") {
    ape::SplitOptions options;
    options.outputDir = dir_.Path("out");
    options.force = force;
    options.nameTemplate = nameTemplate;
    Outcome o;
    o.result = ape::SplitAlbum(dir_.Path("album.cue"), options, [&o](const ape::SplitTrackReport& t) {
      o.messages += t.result.message + "\n";
    });
    o.messages += o.result.message;
    return o;
  }

  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), dir_.Path(name).c_str()), 0) << name;
  }

  TempDir dir_;
};

TEST_F(PlantedLinks, ALinkWhereATrackGoesIsRefusedUnlessItLeadsToATrackOfTheFormat) {
  // What the links lead to: a track an earlier split made, a file of the
  // user's, nothing, a FIFO.
  // (The old track is track 2 of an earlier split, so that the file it
  // becomes when written through the link is told from what it was.)
  ASSERT_EQ(Split(false).result.status, ape::kJobOk);
  const Bytes trackOne = ReadFileBytes(dir_.Path("out/01 - One.ape"));
  ASSERT_EQ(rename(dir_.Path("out/02 - Two.ape").c_str(), dir_.Path("elsewhere/old track.ape").c_str()), 0);
  WriteFileBytes(dir_.Path("elsewhere/notes.txt"), Text("the user's notes"));
  ASSERT_EQ(mkfifo(dir_.Path("elsewhere/fifo").c_str(), 0600), 0);
  const Bytes oldTrack = ReadFileBytes(dir_.Path("elsewhere/old track.ape"));
  ASSERT_NE(oldTrack, trackOne);

  struct Case {
    const char* label;
    const char* target;     // from out/
    bool force;
    const char* refusal;    // "" when the track is written through the link
  };
  const Case cases[] = {
      {"a track, without -f", "../elsewhere/old track.ape", false, "01 - One.ape: a symbolic link; split writes no track"},
      {"a file of the user's, without -f", "../elsewhere/notes.txt", false, "a symbolic link; split writes no track"},
      {"nothing, without -f", "../elsewhere/new.ape", false, "a symbolic link; split writes no track"},
      {"a file of the user's, with -f", "../elsewhere/notes.txt", true, "a symbolic link to a file that is no APE file"},
      {"nothing, with -f", "../elsewhere/new.ape", true, "a symbolic link to nothing; split makes no file elsewhere"},
      {"a FIFO, with -f", "../elsewhere/fifo", true, "a symbolic link to something that is no regular file"},
      {"a track, with -f", "../elsewhere/old track.ape", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    unlink(dir_.Path("out/01 - One.ape").c_str());
    unlink(dir_.Path("out/02 - Two.ape").c_str());
    Link(c.target, "out/01 - One.ape");
    const Outcome o = Split(c.force);
    if (*c.refusal != '\0') {
      EXPECT_EQ(o.result.status, ape::kJobError);
      EXPECT_NE(o.messages.find(c.refusal), std::string::npos) << o.messages;
      // Nothing written: the other track is not there either.
      EXPECT_FALSE(ape::test::FileExists(dir_.Path("out/02 - Two.ape")));
    } else {
      EXPECT_EQ(o.result.status, ape::kJobOk) << o.messages;
      EXPECT_TRUE(ape::test::FileExists(dir_.Path("out/02 - Two.ape")));
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir_.Path("out/01 - One.ape").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(ReadFileBytes(dir_.Path("elsewhere/notes.txt")), Text("the user's notes"));
    EXPECT_FALSE(ape::test::FileExists(dir_.Path("elsewhere/new.ape")));
    // The track a link leads to is replaced only when it is written.
    EXPECT_EQ(ReadFileBytes(dir_.Path("elsewhere/old track.ape")), *c.refusal != '\0' ? oldTrack : trackOne);
  }
}

TEST_F(PlantedLinks, ALinkAmongTheFoldersOfANameTemplateIsRefusedEvenWithForce) {
  Link("../elsewhere", "out/Band");
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "-f" : "no -f");
    const Outcome o = Split(force, "%p/%n - %t");
    EXPECT_EQ(o.result.status, ape::kJobError);
    EXPECT_NE(o.messages.find("out/Band: a symbolic link among the folders the track names make"), std::string::npos)
        << o.messages;
    EXPECT_TRUE(ape::test::ListDir(dir_.Path("elsewhere")).empty());
  }
}

}  // namespace
