// Output names and thread shares of batches of files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/codec/batch.h"

namespace ape {
namespace {

TEST(PlanOutputs, NamesEachOutputFromItsInput) {
  const struct {
    const char* name;
    std::vector<std::string> inputs;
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
    EXPECT_EQ(usage, "");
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

TEST(PlanOutputs, OneOutputNameForSeveralInputsIsAUsageError) {
  std::string usage;
  EXPECT_TRUE(PlanOutputs({"a.wav", "b.wav"}, {"x.ape", "", ".ape"}, &usage).empty());
  EXPECT_NE(usage.find("--output-dir"), std::string::npos) << usage;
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

TEST(RunBatch, ResultsComeInInputOrderWhateverFinishesFirst) {
  for (int32_t parallel : {1, 3, 8}) {
    std::vector<size_t> order;
    RunBatch(
        20, parallel,
        [](size_t i) {
          JobResult r;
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

TEST(WorstStatus, ErrorsOutrankFailedFramesWhichOutrankSuccess) {
  EXPECT_EQ(WorstStatus(kJobOk, kJobOk), kJobOk);
  EXPECT_EQ(WorstStatus(kJobOk, kJobFramesFailed), kJobFramesFailed);
  EXPECT_EQ(WorstStatus(kJobFramesFailed, kJobOk), kJobFramesFailed);
  EXPECT_EQ(WorstStatus(kJobFramesFailed, kJobError), kJobError);
  EXPECT_EQ(WorstStatus(kJobError, kJobFramesFailed), kJobError);
}

}  // namespace
}  // namespace ape
