// apetool tag runs that meet other editors or are killed: two at once on
// one file lose no edit, one waits for an editor holding the file, killed
// ones leave the old tag or the new one with the audio as it was, and a
// full disk says so once. POSIX processes and signals.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ape/container/ape_tag.h"
#include "ape/container/ape_tag_editor.h"
#include "ape/container/file_io.h"
#include "ape/container/text_convert.h"
#include "tests/tag/tag_test_support.h"

extern char** environ;

namespace {

using ape::test::ReadFileBytes;
using ape::test::WriteFileBytes;
using tag_test::ApeFileRecipe;
using tag_test::Bytes;
using tag_test::FindItem;
using tag_test::Item;
using tag_test::Quote;
using tag_test::Shell;
using tag_test::Text;
using tag_test::Tool;
using tag_test::ToolRun;

const std::string kApetool = std::string(APE_BINARY_DIR) + "/bin/apetool";

// Starts apetool with these arguments, its output thrown away.
pid_t Start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  std::string program = kApetool;
  argv.push_back(program.data());
  std::vector<std::string> copy = args;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, kApetool.c_str(), &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// The exit status, or -signal.
int Wait(pid_t pid) {
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, 0), pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

using ApetoolTagEditRaceTest = tag_test::RecordingTest;

TEST_F(ApetoolTagEditRaceTest, TwoEditorsAtOnceLoseNoEdit) {
  const std::string path = tag_test::MakeApeFile(dir_, "both.ape", pcm_, ApeFileRecipe(20000));
  const Bytes audio = ReadFileBytes(path);
  WriteFileBytes(dir_.Path("cover.bin"), Bytes(20000, 'p'));
  // One sets its counter; the other sets its own and a cover, then removes
  // the cover, so that the tag grows and shrinks under the first.
  const ToolRun run = Shell(dir_, "a() { i=1; while [ $i -le 25 ]; do " + Tool() +
                                      " tag --set EditorA=$i both.ape || echo \"A $i failed\"; i=$((i+1)); done; }; "
                                      "b() { i=1; while [ $i -le 25 ]; do " + Tool() +
                                      " tag --set EditorB=$i --set-binary Cover=cover.bin both.ape || echo \"B $i failed\"; " +
                                      Tool() + " tag --remove Cover both.ape || echo \"B $i failed\"; i=$((i+1)); done; }; "
                                      "a & b & wait");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  const std::vector<Item> items = tag_test::ReadItems(path);
  ASSERT_NE(FindItem(items, "EditorA"), nullptr);
  ASSERT_NE(FindItem(items, "EditorB"), nullptr);
  EXPECT_EQ(FindItem(items, "EditorA")->value, Text("25"));
  EXPECT_EQ(FindItem(items, "EditorB")->value, Text("25"));
  EXPECT_EQ(FindItem(items, "Cover"), nullptr);
  const Bytes now = ReadFileBytes(path);
  ASSERT_GE(now.size(), audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), now.begin()));
}

TEST_F(ApetoolTagEditRaceTest, AnEditWaitsForTheEditorHoldingTheFile) {
  const std::string path = tag_test::MakeApeFile(dir_, "held.ape", pcm_, ApeFileRecipe(3000));
  ape::ApeTagEditor holder;
  std::string error;
  ASSERT_TRUE(holder.Open(path.c_str(), &error)) << error;
  const pid_t waiting = Start({"tag", "--set", "Second=2", path});
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const auto value = Text("1");
  ASSERT_EQ(holder.Tag().StoreField(u"First", value.data(), static_cast<int32_t>(value.size())), 0);
  ASSERT_TRUE(holder.Save(&error)) << error;
  holder.Close();
  EXPECT_EQ(Wait(waiting), 0);
  const std::vector<Item> items = tag_test::ReadItems(path);
  EXPECT_NE(FindItem(items, "First"), nullptr);
  EXPECT_NE(FindItem(items, "Second"), nullptr);
}

// Kills at moments spread over an edit's run, for edits that grow the tag,
// shrink it and remove it: a reader finds the old tag or the new one, the
// audio's bytes are as they were, and the next edit leaves a clean file.
TEST_F(ApetoolTagEditRaceTest, KilledEditsLeaveTheOldTagOrTheNew) {
  const std::string path = dir_.Path("killed.ape");
  const std::string made = tag_test::MakeApeFile(dir_, "made.ape", pcm_, ApeFileRecipe(20000).Version(3950));
  const Bytes audio = ReadFileBytes(made);
  WriteFileBytes(dir_.Path("cover.bin"), Bytes(300000, 'p'));
  const ToolRun tagged = Shell(dir_, Tool() + " tag --set Title=Old --set Artist=Someone made.ape");
  ASSERT_EQ(tagged.status, 0) << tagged.err;
  const Bytes start = ReadFileBytes(made);
  const std::vector<Item> oldItems = tag_test::ReadItems(made);

  struct Edit {
    const char* label;
    std::vector<std::string> args;
  };
  const Edit edits[] = {
      {"growing", {"tag", "--set", "Title=New", "--set-binary", "Cover=" + dir_.Path("cover.bin"), path}},
      {"shrinking", {"tag", "--remove", "Artist", path}},
      {"removing", {"tag", "--remove-all", path}},
  };
  std::mt19937 random(23);
  for (const Edit& edit : edits) {
    // An edit left alone: its tag, and how long it runs (the shortest of
    // three runs, so that a slow moment of the machine does not spread the
    // kills past the end of most runs).
    auto lasted = std::chrono::steady_clock::duration::max();
    for (int run = 0; run < 3; ++run) {
      WriteFileBytes(path, start);
      const auto begin = std::chrono::steady_clock::now();
      ASSERT_EQ(Wait(Start(edit.args)), 0) << edit.label;
      lasted = std::min(lasted, std::chrono::steady_clock::now() - begin);
    }
    const std::vector<Item> newItems = tag_test::ReadItems(path);
    const auto longest = std::chrono::duration_cast<std::chrono::microseconds>(lasted).count() * 3 / 2;
    // Rounds until 25 runs were killed before they ended (others end first,
    // or are killed before they begin).
    int killed = 0;
    for (int round = 0; round < 1000 && killed < 25; ++round) {
      WriteFileBytes(path, start);
      const auto delay = std::chrono::microseconds(std::uniform_int_distribution<int64_t>(0, longest)(random));
      const pid_t pid = Start(edit.args);
      std::this_thread::sleep_for(delay);
      kill(pid, SIGKILL);
      const int status = Wait(pid);
      killed += status == -SIGKILL;
      const std::string label = std::string(edit.label) + ", killed after " + std::to_string(delay.count()) + " us";
      const std::vector<Item> seen = tag_test::ReadItems(path);
      EXPECT_TRUE(seen == oldItems || seen == newItems) << label;
      const Bytes now = ReadFileBytes(path);
      ASSERT_GE(now.size(), audio.size()) << label;
      EXPECT_TRUE(std::equal(audio.begin(), audio.end(), now.begin())) << label;

      const ToolRun next = Shell(dir_, Tool() + " tag --set Title=Next " + Quote(path));
      ASSERT_EQ(next.status, 0) << label << ": " << next.err;
      const std::vector<Item> after = tag_test::ReadItems(path);
      ASSERT_NE(FindItem(after, "Title"), nullptr) << label;
      EXPECT_EQ(FindItem(after, "Title")->value, Text("Next")) << label;
      std::unique_ptr<ape::FileIo> io(ape::CreatePlatformFileIo());
      ASSERT_EQ(io->Open(ape::Utf8ToWide(path.c_str()).get()), 0);
      ape::ApeTag tag(io.get());
      EXPECT_EQ(ReadFileBytes(path).size(), audio.size() + static_cast<size_t>(tag.GetTagBytes())) << label;
      EXPECT_EQ(tag.GetTagEnd(), static_cast<int32_t>(ReadFileBytes(path).size())) << label;
    }
    EXPECT_EQ(killed, 25) << edit.label;
  }
}

TEST_F(ApetoolTagEditRaceTest, AFullDiskIsReportedOnceAndTheOldTagKept) {
  const std::string path = tag_test::MakeApeFile(dir_, "full.ape", pcm_, ApeFileRecipe(3000));
  ASSERT_EQ(Shell(dir_, Tool() + " tag --set Title=Old full.ape").status, 0);
  const Bytes before = ReadFileBytes(path);
  WriteFileBytes(dir_.Path("cover.bin"), Bytes(100000, 'p'));
  // The shell counts the limit in blocks of 512 bytes.
  const std::string blocks = std::to_string((before.size() + 2000) / 512);
  const ToolRun run = Shell(dir_, "trap '' XFSZ; ulimit -f " + blocks + "; " + Tool() +
                                      " tag --set-binary Cover=cover.bin full.ape");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "apetool tag: full.ape: cannot write the tag: File too large (the old tag is kept)\n");
  EXPECT_EQ(ReadFileBytes(path), before);
}

}  // namespace
