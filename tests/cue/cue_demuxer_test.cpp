// The "CUE" input format's probe and its failures through the framework.
#include <gtest/gtest.h>

#include <string>

#include "cue_fixture.h"
#include "framework/format.h"
#include "host/cue_demuxer.h"

namespace {

// Checks the CUE input format at two levels, both driven by tables. The probe cases call
// cue_read_probe directly on a buffer of a chosen size and compare its score. The open cases write
// a sheet to disk, add an optional track after a bar and pass the address to input_open with a
// hand-filled format, expecting a given error code and no context.
struct ProbeCase {
  const char* name;
  std::string text;
  int size;  // bytes handed over; the text is zero-padded to it
  int score;
};

// Makes the short texts longer than the sizes probed, so that the size alone sets where the data
// ends.
const std::string kPad(300, ' ');

// The zero-byte case gives its length, 35, because a string built from the bare literal would stop
// at the zero and lose the TRACK line.
const ProbeCase kProbeCases[] = {
    {"FileThenTrack", "FILE \"a.ape\" WAVE\nTRACK 01 AUDIO\n" + kPad, 301, 100},
    {"AnyCase", "file \"a.ape\" wave\ntrack 01 audio\n" + kPad, 301, 100},
    {"ExactlyTwoHundredBytes", "FILE \"a.ape\" WAVE\nTRACK 01 AUDIO\n" + kPad, 200, 0},
    {"TwoHundredAndOne", "FILE \"a.ape\" WAVE\nTRACK 01 AUDIO\n" + kPad, 201, 100},
    {"TrackOnlyBeforeFile", "TRACK 01 AUDIO\nFILE \"a.ape\" WAVE\n" + kPad, 301, 0},
    {"FileInsideAWord", "PROFILES\nTRACKS\n" + kPad, 301, 100},
    {"NoTrack", "FILE \"a.ape\" WAVE\n" + kPad, 301, 0},
    {"ZeroByteEndsTheText", std::string("FILE \"a.ape\" WAVE\n\0TRACK 01 AUDIO\n", 35) + kPad, 301, 0},
    {"TrackPastTheData", "FILE" + std::string(296, ' ') + "TRACK", 300, 0},
};

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, Scores) {
  const ProbeCase& c = GetParam();
  std::string bytes = c.text;
  bytes.resize(static_cast<size_t>(c.size) + 1, '\0');
  // Cutting to size + 1 can leave a byte of text here: in TrackPastTheData the T of TRACK sits at
  // offset 300, just past the 300 bytes handed over.
  bytes[static_cast<size_t>(c.size)] = '\0';
  AVProbeData probe{"x.cue", reinterpret_cast<unsigned char*>(bytes.data()), c.size};
  EXPECT_EQ(cue_read_probe(&probe), c.score);
}

INSTANTIATE_TEST_SUITE_P(CueDemuxer, Probe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& p) { return std::string(p.param.name); });

AVInputFormat CueFormat() {
  AVInputFormat format{};
  format.name = "CUE";
  format.priv_data_size = cue_private_size();
  format.read_probe = cue_read_probe;
  format.read_header = cue_read_header;
  format.read_packet = cue_read_packet;
  format.read_close = cue_read_close;
  return format;
}

struct OpenCase {
  const char* name;
  std::string sheet;
  const char* parameter;  // after the bar; null: no bar
  int result;
};

// Has no FILE line, so that each case can put its own in front.
const char kTracks[] = "TRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:10:00\n";

// 4294967297 is 2^32 + 1, which would pass as track 1 if cut to 32 bits. AudioFileNotApe names the
// sheet itself, a file that exists but holds text.
const OpenCase kOpenCases[] = {
    {"TrackAboveCount", std::string("FILE \"a.ape\" APE\n") + kTracks, "3", -22},
    // No track number after the bar: refused with the reason, not read as
    // track 0 (the whole file) or as the digits it holds.
    {"NotANumberIsRefused", std::string("FILE \"a.ape\" APE\n") + kTracks, "abc", -22},
    {"DigitsThenLettersAreRefused", std::string("FILE \"a.ape\" APE\n") + kTracks, "1x", -22},
    {"PastTheRangeIsRefused", std::string("FILE \"a.ape\" APE\n") + kTracks, "4294967297", -22},
    {"NoParameterIsTheWholeFile", std::string("FILE \"a.ape\" MP3\n") + kTracks, nullptr, -42},
    {"LowerCaseApe", std::string("FILE \"a.ape\" ape\n") + kTracks, "1", -42},
    {"MissingAudioFile", std::string("FILE \"missing.ape\" WAVE\n") + kTracks, "1", -1},
    {"AudioFileNotApe", std::string("FILE \"album.cue\" APE\n") + kTracks, "2", -1},
    {"LaterTrackWithoutIndex", "FILE \"a.ape\" APE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\n", "2", -5},
};

// Takes the parameter interface alone, since TestWithParam would bring in a second testing::Test
// base beside the fixture's.
class Open : public cue_test::SheetDirectory, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(Open, FailsWith) {
  const OpenCase& c = GetParam();
  std::string address = Write("album.cue", c.sheet);
  if (c.parameter) address += std::string("|") + c.parameter;
  AVInputFormat format = CueFormat();
  AVFormatContext* context = nullptr;
  // Keeps the expected error messages out of the test log; their text is not compared.
  testing::internal::CaptureStderr();
  EXPECT_EQ(input_open(&context, address.c_str(), &format, nullptr), c.result);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(context, nullptr);
}

INSTANTIATE_TEST_SUITE_P(CueDemuxer, Open, ::testing::ValuesIn(kOpenCases),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
