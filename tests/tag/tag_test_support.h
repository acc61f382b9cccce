#pragma once
// Test files for the tag tests: APE files our encoder makes from a real
// recording, and the tag a reader finds in a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/codec/codec_test_support.h"

namespace tag_test {

using Bytes = std::vector<uint8_t>;

// 16-bit stereo PCM of a sonic-pi sample decoded by the flac tool (empty
// with *error set when it cannot be had); synthetic music on Windows.
Bytes RecordingPcm(const std::string& sample, std::string* error);

struct ApeFileRecipe {
  int32_t blocks = 10000;     // of the recording, from its start
  int32_t version = 3990;     // 3950: the older header layout
  int32_t level = 2000;
  bool storedHeader = true;   // a stored WAV header, else the canonical one
  Bytes terminating;          // WAV bytes after the samples
  Bytes tail;                 // bytes after the audio (tags)

  explicit ApeFileRecipe(int32_t b) : blocks(b) {}
  ApeFileRecipe& Version(int32_t v) { version = v; return *this; }
  ApeFileRecipe& Level(int32_t l) { level = l; return *this; }
  ApeFileRecipe& CanonicalHeader() { storedHeader = false; return *this; }
  ApeFileRecipe& Terminating(Bytes t) { terminating = std::move(t); return *this; }
  ApeFileRecipe& Tail(Bytes t) { tail = std::move(t); return *this; }
  std::string Label() const;
};

// Writes the file and returns its path; fails the test when it cannot.
std::string MakeApeFile(const ape::test::TempDir& dir, const std::string& name, const Bytes& pcm,
                        const ApeFileRecipe& recipe);

struct Item {
  std::string name;
  Bytes value;
  int32_t flags = 0;
  bool operator==(const Item&) const = default;
};
Bytes Text(const std::string& text);
// The items a fresh reader finds in the file, and the tag's version (-1:
// no APE tag).
std::vector<Item> ReadItems(const std::string& path, int32_t* apeVersion = nullptr);
// The first item of that name, or nullptr.
const Item* FindItem(const std::vector<Item>& items, const std::string& name);

// A scratch folder and the PCM of one real recording (loop_garzul), for
// tests that make their APE files from it.
class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override;
  ape::test::TempDir dir_;
  Bytes pcm_;
};

}  // namespace tag_test

namespace tag_test {

// A run of a command line in the folder `dir` (POSIX shell).
using ToolRun = ape::test::ShellRun;
ToolRun Shell(const ape::test::TempDir& dir, const std::string& command);
// The folder of the shared real CUE sheets, "" when it is not beside the
// repository.
std::string CueSamplesDir();
// The built apetool, quoted for the shell.
std::string Tool();
std::string Quote(const std::string& text);

}  // namespace tag_test
