// Output names and thread shares of batches of files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ape/codec/batch.h"
#include "ape/codec/file_tree.h"
#include "tests/codec/codec_test_support.h"

namespace ape {
namespace {

// Checks the planning and running of batches: which output each input gets, which files a folder
// walk finds, how threads are shared out, and in what order results are reported. Most tests are
// tables of inputs and expected answers; the walk builds a real tree in a temporary folder, and
// the batch run uses jobs that only burn time. A problem with one file is kept in its own entry or
// list, while a mistake in the whole request comes back as usage text with an empty plan.
TEST(PlanOutputs, NamesEachOutputFromItsInput) {
  const struct {
    const char* name;
    // A bar followed by a number picks a track of a CUE sheet, written with at least two digits:
    // "album.cue|2" gives album-02 and "a.cue|007" gives a-07. In "x|y.cue" no number follows the
    // bar, so it stays part of the name.
    std::vector<std::string> inputs;
    // The three strings are a single output name, an output folder and the new extension. The
    // extension is not added to a name given outright, so "x.ape" and "-" come back as they are.
    OutputNaming naming;
    std::vector<std::string> outputs;  // "!" + text: that entry's error contains text
  } cases[] = {
      {"beside", {"a.wav", "dir/b.WAV", "c"}, {"", "", ".ape"}, {"a.ape", "dir/b.ape", "c.ape"}},
      {"dotted folder", {"my.music/track"}, {"", "", ".ape"}, {"my.music/track.ape"}},
      {"hidden file", {"x/.hidden"}, {"", "", ".ape"}, {"x/.hidden.ape"}},
      {"output folder", {"a.wav", "dir/b.wav"}, {"", "out", ".ape"}, {"out/a.ape", "out/b.ape"}},
      {"folder with slash", {"a.wav"}, {"", "out/", ".ape"}, {"out/a.ape"}},
      {"single -o", {"a.wav"}, {"x.ape", "", ".ape"}, {"x.ape"}},
      {"standard output", {"a.ape"}, {"-", "", ".wav"}, {"-"}},
      {"CUE track", {"d/album.cue|2", "album.cue|12"}, {"", "", ".wav"}, {"d/album-02.wav", "album-12.wav"}},
      {"whole sheet", {"d/album.cue"}, {"", "", ".wav"}, {"d/album.wav"}},
      {"bar in the sheet's name", {"d/x|y.cue|2", "d/x|y.cue", "a.cue|007"}, {"", "", ".wav"},
       {"d/x|y-02.wav", "d/x|y.wav", "a-07.wav"}},
      {"stdin without -o", {"-"}, {"", "", ".ape"}, {"!standard input has no default output name"}},
      {"two inputs, one output", {"a.wav", "a.flac"}, {"", "", ".ape"}, {"a.ape", "!a.ape is already the output of a.wav"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string usage;
    const std::vector<BatchEntry> plan = PlanOutputs(c.inputs, c.naming, &usage);
    // Stays empty even for rows where an entry fails: a clash of names or standard input without a
    // name concerns that entry alone.
    EXPECT_EQ(usage, "");
    // Has to stop the test on a mismatch, since the loop indexes the expected outputs by the
    // plan's length.
    ASSERT_EQ(plan.size(), c.outputs.size());
    for (size_t i = 0; i < plan.size(); ++i) {
      EXPECT_EQ(plan[i].input, c.inputs[i]);
      if (c.outputs[i][0] == '!') {
        EXPECT_NE(plan[i].error.find(c.outputs[i].substr(1)), std::string::npos) << plan[i].error;
      } else {
        EXPECT_EQ(plan[i].output, c.outputs[i]);
        EXPECT_EQ(plan[i].error, "");
      }
    }
  }
}

// Unlike a clash between two entries, this refuses the whole plan: no entries come back, and the
// text points to the option that would work.
TEST(PlanOutputs, OneOutputNameForSeveralInputsIsAUsageError) {
  std::string usage;
  EXPECT_TRUE(PlanOutputs({"a.wav", "b.wav"}, {"x.ape", "", ".ape"}, &usage).empty());
  EXPECT_NE(usage.find("--output-dir"), std::string::npos) << usage;
}

// A tree's files keep their place below the output folder; beside their
// inputs they need none.
TEST(PlanOutputs, MirrorsATreeUnderTheOutputFolder) {
  const std::vector<std::string> inputs = {"top/x.wav", "top/a/y.wav", "top/a/b/z.flac", "other.wav"};
  // Runs parallel to the inputs: entry 2 puts top/a/b/z.flac at out/a/b/z.ape, and an empty entry
  // puts the file directly in the output folder.
  const std::vector<std::string> folders = {"", "a", "a/b", ""};
  std::string usage;
  std::vector<BatchEntry> plan = PlanOutputs(inputs, {"", "out", ".ape"}, &usage, &folders);
  ASSERT_EQ(plan.size(), 4u);
  EXPECT_EQ(plan[0].output, "out/x.ape");
  EXPECT_EQ(plan[1].output, "out/a/y.ape");
  EXPECT_EQ(plan[2].output, "out/a/b/z.ape");
  EXPECT_EQ(plan[3].output, "out/other.ape");
  // With no output folder the list of folders has no effect, as the input's own path already leads
  // to the right place.
  plan = PlanOutputs(inputs, {"", "", ".ape"}, &usage, &folders);
  EXPECT_EQ(plan[2].output, "top/a/b/z.ape");
}

// The walk: a folder's files in name order before its sub-folders, the
// extensions compared without regard to case, each file with its folder
// below the top; a link to a folder is told, not followed.
TEST(WalkFileTree, FilesInNameOrderWithTheirFolders) {
  test::TempDir dir;
  const std::string top = dir.Path("top");
  // The folders and files are made in another order than the one expected, so the order found must
  // come from the walk. The empty folder and notes.txt must leave no trace in the result.
  for (const char* folder : {"/b", "/a/deep", "/empty"}) std::filesystem::create_directories(top + folder);
  for (const char* file : {"/2.wav", "/1.WAV", "/notes.txt", "/b/3.flac", "/a/4.wav", "/a/deep/5.wav"}) {
    test::WriteFileBytes(top + file, {1});
  }
#ifndef _WIN32
  // Points back to top itself, so a walk that followed it would go round in a circle.
  std::filesystem::create_directory_symlink("..", top + "/a/up");
#endif
  const FileTree tree = WalkFileTree(top, {".wav", ".flac"});
  std::vector<std::string> found;
  // The path of the temporary folder is cut off, so that the expected text is the same on every
  // run.
  for (const TreeFile& file : tree.files) found.push_back(file.path.substr(top.size()) + " in '" + file.folder + "'");
  EXPECT_EQ(found, (std::vector<std::string>{"/1.WAV in ''", "/2.wav in ''", "/a/4.wav in 'a'",
                                             "/a/deep/5.wav in 'a/deep'", "/b/3.flac in 'b'"}));
  EXPECT_EQ(tree.errors, std::vector<std::string>{});
#ifndef _WIN32
  EXPECT_EQ(tree.notes, std::vector<std::string>{top + "/a/up: a link to a folder, not followed"});
#endif

  // A folder that is not there gives one error in the result and no exception.
  const FileTree missing = WalkFileTree(dir.Path("missing"), {});
  ASSERT_EQ(missing.errors.size(), 1u);
  // Finding the text at position 0 means the message starts with it; the system's reason follows
  // and is not compared.
  EXPECT_EQ(missing.errors[0].rfind(dir.Path("missing") + ": cannot read the folder: ", 0), 0u) << missing.errors[0];
}

TEST(SplitThreads, FilesFirstThenFramesInsideThem) {
  const struct {
    size_t files;
    int32_t threads;
    int32_t atOnce, perFile;
  } cases[] = {{1, 8, 1, 8}, {2, 8, 2, 4}, {3, 8, 3, 2}, {20, 8, 8, 1}, {5, 1, 1, 1}, {0, 4, 1, 4}, {3, 0, 1, 1}};
  for (const auto& c : cases) {
    const BatchThreads t = SplitThreads(c.files, c.threads);
    EXPECT_EQ(t.files, c.atOnce) << c.files << " files, " << c.threads << " threads";
    EXPECT_EQ(t.perFile, c.perFile) << c.files << " files, " << c.threads << " threads";
  }
}

// The first function does a job and may run on several threads; the second receives the results.
// It appends to a plain vector without a lock, so the test relies on results being handed over one
// at a time.
TEST(RunBatch, ResultsComeInInputOrderWhateverFinishesFirst) {
  for (int32_t parallel : {1, 3, 8}) {
    std::vector<size_t> order;
    RunBatch(
        20, parallel,
        [](size_t i) {
          JobResult r;
          // Carries the job's index, so that the receiving side can tell whether a result came
          // with the right number.
          r.framesChecked = static_cast<int32_t>(i);
          // Later files finish first.
          volatile uint64_t spin = 0;
          for (size_t k = 0; k < (20 - i) * 20000; ++k) spin = spin + k;
          return r;
        },
        [&order](size_t i, JobResult& r) {
          EXPECT_EQ(static_cast<size_t>(r.framesChecked), i);
          order.push_back(i);
        });
    ASSERT_EQ(order.size(), 20u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i) << parallel;
  }
}

// The mixed pairs are tried both ways round, since a batch may meet the worse status first or
// last.
TEST(WorstStatus, ErrorsOutrankFailedFramesWhichOutrankSuccess) {
  EXPECT_EQ(WorstStatus(kJobOk, kJobOk), kJobOk);
  EXPECT_EQ(WorstStatus(kJobOk, kJobFramesFailed), kJobFramesFailed);
  EXPECT_EQ(WorstStatus(kJobFramesFailed, kJobOk), kJobFramesFailed);
  EXPECT_EQ(WorstStatus(kJobFramesFailed, kJobError), kJobError);
  EXPECT_EQ(WorstStatus(kJobError, kJobFramesFailed), kJobError);
}

}  // namespace
}  // namespace ape
