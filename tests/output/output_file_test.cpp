// The output layer on the targets every system has: a missing file, an
// existing one with and without replacing, targets that cannot be written,
// the input itself, and what an abandoned output leaves.
#include "ape/output/output_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/output/scratch_file.h"
#include "tests/output/output_test_support.h"

namespace {
using ape::CheckOutputTarget;
using ape::OpenOutput;
using ape::OutputFile;
using ape::OutputPolicy;
using output_test::Folder;
using output_test::ReadText;
using output_test::WriteText;

// The first flag is replaceExisting; the second asks for an output that can seek, which
// WriteAtRewritesWhatWasWritten sets for itself.
constexpr OutputPolicy kKeep{false, false};
constexpr OutputPolicy kReplace{true, false};

// Shares its name with the helper from output_test, and the first argument picks between them: an
// OutputFile goes through the output layer and reports success, a path writes the file directly.
bool WriteText(OutputFile* out, const std::string& text) { return out->Write(text.data(), text.size()); }

TEST(Output, ANewFileAppearsWhenCommitted) {
  Folder folder;
  const std::string path = folder.Path("out.wav");
  EXPECT_EQ("", CheckOutputTarget(path, kKeep));
  std::string error;
  auto out = OpenOutput(path, kKeep, &error);
  ASSERT_NE(nullptr, out) << error;
  ASSERT_TRUE(WriteText(out.get(), "new"));
  // The name must stay free until Commit, so a reader never meets a half-written file there.
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(out->Commit()) << out->Error();
  EXPECT_EQ("new", ReadText(path));
  // List shows hidden names too, so a leftover temporary would appear as a second entry.
  EXPECT_EQ(std::vector<std::string>{"out.wav"}, folder.List());
}

// An existing file: refused unless replacing is allowed, and replaced only
// by a committed output. Whatever happens, no temporary stays behind.
TEST(Output, AnExistingFileIsReplacedOnlyWhenAllowedAndCommitted) {
  enum class End { kCommit, kDiscard, kDestroy };
  struct Case {
    const char* name;
    OutputPolicy policy;
    End end;
    const char* refusal;  // nullptr: opens
    const char* content;  // afterwards
  };
  const Case cases[] = {
      {"kept without replacing", kKeep, End::kCommit, " already exists; use -f to replace it", "old"},
      {"replaced on commit", kReplace, End::kCommit, nullptr, "new"},
      {"kept on discard", kReplace, End::kDiscard, nullptr, "old"},
      {"kept when dropped unfinished", kReplace, End::kDestroy, nullptr, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folder folder;
    const std::string path = folder.Path("out.wav");
    WriteText(path, "old");
    std::string error;
    auto out = OpenOutput(path, c.policy, &error);
    // The refusal text is what follows the path, and the check alone must give the same line as
    // opening does.
    if (c.refusal != nullptr) {
      EXPECT_EQ(nullptr, out);
      EXPECT_EQ(path + c.refusal, error);
      EXPECT_EQ(error, CheckOutputTarget(path, c.policy));
    } else {
      ASSERT_NE(nullptr, out) << error;
      EXPECT_EQ("", CheckOutputTarget(path, c.policy));
      ASSERT_TRUE(WriteText(out.get(), "new"));
      EXPECT_EQ("old", ReadText(path));  // untouched while written
      if (c.end == End::kCommit) {
        EXPECT_TRUE(out->Commit()) << out->Error();
      }
      if (c.end == End::kDiscard) out->Discard();
      // Runs for all three endings, and for kDestroy it is the ending itself. The output has to be
      // gone before the folder is listed, so that its own clean-up counts; after a commit it must
      // not undo the replacement.
      out.reset();
    }
    EXPECT_EQ(c.content, ReadText(path));
    EXPECT_EQ(std::vector<std::string>{"out.wav"}, folder.List());
  }
}

// Targets that cannot take a file: refused by the check and by opening,
// with the same line naming the path as given and the reason.
TEST(Output, TargetsThatCannotBeWrittenAreRefusedWithTheReason) {
  Folder folder;
  WriteText(folder.Path("file.txt"), "x");
  std::filesystem::create_directory(folder.Path("sub"));
  struct Case {
    std::string path;
    std::string message;
  };
  // The messages are compared as beginnings. The row for a path below file.txt stops after "cannot
  // ", which leaves the verb and the reason open; the other rows spell out both.
  const Case cases[] = {
      {folder.Path("missing/out.wav"), folder.Path("missing/out.wav") + ": cannot create: No such file or directory"},
      {folder.Path("sub"), folder.Path("sub") + ": cannot write: Is a directory"},
      {folder.Path("file.txt/out.wav"), folder.Path("file.txt/out.wav") + ": cannot "},
      {"", "(empty name): cannot write: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Permission to replace must not change the outcome for these targets.
    for (const OutputPolicy& policy : {kKeep, kReplace}) {
      std::string error;
      EXPECT_EQ(nullptr, OpenOutput(c.path, policy, &error));
      // A search backwards from position 0 can match only at the start, so the result is 0 exactly
      // when the error begins with the message; otherwise it is npos.
      EXPECT_EQ(0u, error.rfind(c.message, 0)) << error;
      EXPECT_EQ(error, CheckOutputTarget(c.path, policy));
    }
  }
  // Neither the missing folder nor a temporary was created by the refused attempts.
  EXPECT_EQ((std::vector<std::string>{"file.txt", "sub"}), folder.List());
  EXPECT_EQ("x", ReadText(folder.Path("file.txt")));
}

// The input given as the output, under any spelling, even when replacing.
TEST(Output, TheInputItselfIsRefusedEvenWhenReplacing) {
  Folder folder;
  // The folder has to exist because the system walks through it to resolve "sub/../in.wav".
  std::filesystem::create_directory(folder.Path("sub"));
  const std::string input = folder.Path("in.wav");
  WriteText(input, "input");
  WriteText(folder.Path("other.wav"), "other");
  for (const std::string& spelling : {input, folder.Path("./in.wav"), folder.Path("sub/../in.wav")}) {
    SCOPED_TRACE(spelling);
    // The line names the target as it was spelled and the input as it was listed. The input stands
    // second in the list, so a check that stopped at the first entry would fail here.
    EXPECT_EQ(spelling + ": cannot write: it is the same file as the input " + input,
              CheckOutputTarget(spelling, kReplace, {folder.Path("other.wav"), input}));
  }
  // The same existing file is accepted once it is no longer listed as an input.
  EXPECT_EQ("", CheckOutputTarget(folder.Path("other.wav"), kReplace, {input}));
  EXPECT_EQ("", CheckOutputTarget(folder.Path("new.wav"), kKeep, {input}));
  EXPECT_TRUE(ape::IsSameFile(input, folder.Path("sub/../in.wav")));
  EXPECT_FALSE(ape::IsSameFile(input, folder.Path("other.wav")));
  // A name with no file behind it counts as a different file.
  EXPECT_FALSE(ape::IsSameFile(input, folder.Path("missing.wav")));
  EXPECT_EQ("input", ReadText(input));
}

// The check is made again at Commit: a file that appeared since the output
// was opened is kept, unless replacing was allowed.
TEST(Output, AFileThatAppearsBeforeCommitIsKeptUnlessReplacing) {
  for (const OutputPolicy& policy : {kKeep, kReplace}) {
    SCOPED_TRACE(policy.replaceExisting ? "replacing" : "keeping");
    Folder folder;
    const std::string path = folder.Path("out.wav");
    std::string error;
    auto out = OpenOutput(path, policy, &error);
    ASSERT_NE(nullptr, out) << error;
    ASSERT_TRUE(WriteText(out.get(), "new"));
    // Written straight to the path after opening, so the name was still free when OpenOutput
    // looked and only Commit can notice the file.
    WriteText(path, "meanwhile");
    // Commit must succeed exactly when replacing is allowed: false for kKeep, true for kReplace.
    EXPECT_EQ(policy.replaceExisting, out->Commit());
    if (!policy.replaceExisting) {
      EXPECT_EQ(path + " already exists; use -f to replace it", out->Error());
    }
    EXPECT_EQ(policy.replaceExisting ? "new" : "meanwhile", ReadText(path));
    out.reset();
    EXPECT_EQ(std::vector<std::string>{"out.wav"}, folder.List());
  }
}

// WriteAt and ReadAt go back over what was written and leave the next
// Write where it was: at the end.
TEST(Output, WriteAtRewritesWhatWasWritten) {
  Folder folder;
  const std::string path = folder.Path("out.wav");
  std::string error;
  auto out = OpenOutput(path, OutputPolicy{false, true}, &error);
  ASSERT_NE(nullptr, out) << error;
  ASSERT_TRUE(out->CanSeek());
  ASSERT_TRUE(WriteText(out.get(), "????body"));
  ASSERT_TRUE(out->WriteAt(0, "HEAD", 4));
  char back[6] = {};
  ASSERT_TRUE(out->ReadAt(2, back, 5)) << out->Error();
  EXPECT_EQ(std::string("ADbod"), std::string(back, 5));
  EXPECT_FALSE(out->ReadAt(6, back, 3));  // past what was written
  EXPECT_NE(std::string::npos, out->Error().find("cannot read back")) << out->Error();
  out->Discard();
  EXPECT_TRUE(folder.List().empty());

  out = OpenOutput(path, OutputPolicy{false, true}, &error);
  ASSERT_NE(nullptr, out) << error;
  ASSERT_TRUE(WriteText(out.get(), "????body"));
  ASSERT_TRUE(out->WriteAt(0, "HEAD", 4));
  ASSERT_TRUE(out->ReadAt(0, back, 4));
  ASSERT_TRUE(WriteText(out.get(), "+tail"));
  ASSERT_TRUE(out->Commit()) << out->Error();
  EXPECT_EQ("HEADbody+tail", ReadText(path));
}

TEST(Output, ScratchFilesLeaveNothingBehind) {
  Folder folder;
  std::string error;
  {
    // The first name decides where the scratch file is made, the second is the one used in error
    // messages.
    auto scratch = ape::CreateScratchFile(folder.Path("out.ape"), "out.ape", &error);
    ASSERT_NE(nullptr, scratch) << error;
    ASSERT_TRUE(scratch->Write("frames", 6));
    ASSERT_TRUE(scratch->Rewind());
    // Eight zeroed bytes for six of text, so what is read back is still terminated and can be
    // compared as a string.
    char back[8] = {};
    EXPECT_EQ(6, scratch->Read(back, sizeof back));
    EXPECT_EQ(std::string("frames"), back);
    // At the end of the data a read gives 0, not an error.
    EXPECT_EQ(0, scratch->Read(back, sizeof back));
  }
  // The scratch file was destroyed with the block above, so this looks at the folder after its
  // clean-up.
  EXPECT_TRUE(folder.List().empty());
  EXPECT_EQ(nullptr, ape::CreateScratchFile(folder.Path("missing/out.ape"), "missing/out.ape", &error));
  EXPECT_EQ("missing/out.ape: cannot create a scratch file: No such file or directory", error);
}

}  // namespace
