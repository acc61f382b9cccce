// A sheet of 10,000 tracks over three seconds of audio: every track is
// checked against the album before anything is written, those past its end
// are each told with their line, and nothing is written. (How long that
// takes is a figure of the benchmark, bench/run.sh.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/split/split_job.h"
#include "tests/codec/codec_test_support.h"

namespace {

TEST(ManyTracks, EveryTrackPastTheEndIsToldAndNothingWritten) {
  ape::test::TempDir dir;
  const std::vector<uint8_t> pcm = ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 3 * 44100);
  ASSERT_EQ(ape::test::EncodeFile(dir.Path("album.ape"), pcm, ape::test::PcmFormat(16, 2), {}), 0);
  // A CD frame apart: tracks 1 to 225 fit in the three seconds.
  std::string sheet = "FILE \"album.ape\" WAVE\n";
  for (int t = 1; t <= 10000; ++t) {
    const int f = t - 1;
    char line[96];
    std::snprintf(line, sizeof line, "  TRACK %02d AUDIO\n    TITLE \"Track %d\"\n    INDEX 01 %02d:%02d:%02d\n", t, t,
                  f / 4500, f / 75 % 60, f % 75);
    sheet += line;
  }
  ape::test::WriteFileBytes(dir.Path("many.cue"), std::vector<uint8_t>(sheet.begin(), sheet.end()));
  ape::SplitOptions options;
  options.outputDir = dir.Path("out");
  std::vector<ape::SplitTrackReport> reports;
  const ape::JobResult result =
      ape::SplitAlbum(dir.Path("many.cue"), options, [&](const ape::SplitTrackReport& r) { reports.push_back(r); });
  EXPECT_EQ(result.status, ape::kJobError);
  ASSERT_EQ(reports.size(), 10000u - 225u);
  EXPECT_EQ(reports.front().number, 226);
  EXPECT_EQ(reports.back().number, 10000);
  // The line of the track's INDEX 01: three lines a track after the FILE line.
  EXPECT_NE(reports.back().result.message.find("many.cue:30001: the track starts at or after the end of"),
            std::string::npos)
      << reports.back().result.message;
  EXPECT_TRUE(ape::test::ListDir(dir.Path("out")).empty());
}

}  // namespace
