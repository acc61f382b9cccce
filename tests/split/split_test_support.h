#pragma once
// Shared by the split tests: an album made of real recordings, what a
// split reports, and the audio and tags of the tracks it writes.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ape/split/split_job.h"
#include "tests/tag/tag_test_support.h"

namespace split_test {

using tag_test::Bytes;

constexpr int32_t kBlocksPerCdFrame = 588;

// MM:SS:FF of the CD frame a block is in.
std::string CdTime(int32_t block);

// Three recordings one after another, 16-bit stereo, the first two cut at
// CD frames so that every track starts on one.
class RecordingAlbumTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // The album's PCM from block `first` up to block `end`.
  Bytes Slice(int32_t first, int32_t end) const;

  ape::test::TempDir dir_;
  Bytes album_;
  std::vector<int32_t> starts_;  // of the three recordings, and the album's end
};

// What a split reported: every track as it was finished, and the whole.
struct Reported {
  std::vector<ape::SplitTrackReport> tracks;
  ape::JobResult result;
};
Reported Split(const std::string& sheet, const ape::SplitOptions& options);

// The PCM of a WAV file's data chunk, and the texts of its LIST INFO chunk;
// a chunk that runs past the file's end fails the test.
struct WavParts {
  Bytes pcm;
  std::map<std::string, std::string> info;
};
WavParts ReadWav(const std::string& path);

// A file's APE tag as item name -> value.
std::map<std::string, std::string> ApeTagOf(const std::string& path);

}  // namespace split_test
