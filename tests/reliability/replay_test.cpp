// Replays the inputs of one fuzz target (REPLAY_DIRS, separated by ':')
// through its entry point, one test per input file.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// Turns stored fuzz inputs into ordinary tests: the directories are listed when the tests are
// registered, and each listed path becomes one parameter whose bytes go to the fuzz entry point,
// which must return 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> Inputs() {
  std::vector<std::string> out;
  std::stringstream dirs(REPLAY_DIRS);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    std::error_code error;
    // The error code overload makes a missing directory yield an empty range instead of throwing;
    // subdirectories are not descended into.
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
      if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
        out.push_back(entry.path().string());
      }
    }
  }
  // Directory order is unspecified, so sorting keeps the index in each test name stable.
  std::sort(out.begin(), out.end());
  return out;
}

class Replay : public ::testing::TestWithParam<std::string> {};

TEST_P(Replay, RunsToTheEnd) {
  std::ifstream in(GetParam(), std::ios::binary);
  ASSERT_TRUE(in) << GetParam();
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
}

std::string Name(const ::testing::TestParamInfo<std::string>& info) {
  const std::filesystem::path path(info.param);
  std::string name = path.parent_path().filename().string() + "_" + path.filename().string();
  // GoogleTest names allow only letters, digits and underscores; "a-b" and "a.b" both become
  // "a_b", and the index keeps them apart.
  for (char& c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Replay, ::testing::ValuesIn(Inputs()), Name);
// Without this, GoogleTest reports a failure when no inputs are found.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Replay);

}  // namespace
