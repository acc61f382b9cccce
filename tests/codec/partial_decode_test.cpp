// Parts of a file: --skip/--until select blocks exactly, through the
// decoder's own seek, on one thread or several, for current and legacy
// files, and the part comes out as a WAV file of its own.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "ape/container/wave_format.h"
#include "legacy_file_writer.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

constexpr int32_t kBlocksPerFrame = 4096;
// Ten full frames and an eleventh of 1234 blocks, 42194 in all, so the cases can reach a last
// frame that is shorter than the others.
constexpr int32_t kBlocks = 10 * kBlocksPerFrame + 1234;  // 0:00.956 at 44,100 Hz

// Builds the options for one range; a null `skip` or `until` leaves that option unset, so the
// range is open on that side. A string that does not parse is recorded as a test failure with
// EXPECT, because ASSERT cannot be used in a function that returns a value.
DecodeOptions Part(const char* skip, const char* until, int32_t threads) {
  DecodeOptions options;
  options.threads = threads;
  options.force = true;  // outputs are written over again from case to case
  Position p;
  if (skip != nullptr) {
    EXPECT_EQ(ParsePosition(skip, {false, true, false}, &p), "");
    // Stored before `p` is used again for the end position.
    options.skip = p;
  }
  if (until != nullptr) {
    EXPECT_EQ(ParsePosition(until, {false, true, true}, &p), "");
    options.until = p;
  }
  return options;
}

// The WAV file of blocks [first, end) of `pcm`, with a canonical header.
std::vector<uint8_t> PartWav(const std::vector<uint8_t>& pcm, int32_t bits, int32_t channels, int64_t first,
                             int64_t end) {
  // Bytes per block: 16 / 8 * 2 = 4 for the stereo files, 2 for the mono legacy file.
  const size_t align = static_cast<size_t>(bits / 8 * channels);
  WaveFormatEx format{};
  FillWaveFormatEx(&format, 44100, bits, channels);
  std::vector<uint8_t> wav(44);
  // The data length covers the selected blocks alone, and the last argument declares no bytes
  // after the samples: a part does not carry over what followed the audio in the source.
  FillWaveHeader(wav.data(), static_cast<int32_t>((end - first) * static_cast<int64_t>(align)), &format, 0);
  wav.insert(wav.end(), pcm.begin() + static_cast<long>(first * align), pcm.begin() + static_cast<long>(end * align));
  return wav;
}

// A range as the user writes it, and the blocks [first, end) it must select. Times convert at
// 44,100 Hz, so "0:00.1" is block 4410; "+4096" after a start of 8192 ends at 12288.
struct PartCase {
  const char* skip;
  const char* until;
  int64_t first, end;
};

// Samples, times, counted from the end or after the start, on frame
// boundaries and inside frames, into the shorter last frame.
const PartCase kParts[] = {
    {"1000", "2000", 1000, 2000},
    {"0:00.1", "0:00.5", 4410, 22050},
    {"0:00:00.25", nullptr, 11025, kBlocks},
    {nullptr, "-0:00.1", 0, kBlocks - 4410},
    {"-5000", nullptr, kBlocks - 5000, kBlocks},
    {"8192", "+4096", 8192, 12288},               // exactly frames 2
    {"8191", "12289", 8191, 12289},               // a block either side of a frame
    {"40000", "-1", 40000, kBlocks - 1},          // into the last frame
    {"40960", nullptr, 40960, kBlocks},           // the last frame alone
    {"0", "1", 0, 1},
    {"12345", "+1", 12345, 12346},
};

// The parameter is the number of decoding threads; the result must not depend on it.
class PartialDecode : public ::testing::TestWithParam<int32_t> {};

TEST_P(PartialDecode, CurrentFilesGiveTheSliceOfTheSource) {
  TempDir dir;
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, kBlocks);
  EncoderOptions encoder;
  encoder.blocksPerFrame = kBlocksPerFrame;
  ASSERT_EQ(0, EncodeFile(dir.Path("in.ape"), pcm, PcmFormat(16, 2), encoder));
  for (const PartCase& c : kParts) {
    SCOPED_TRACE(std::string(c.skip ? c.skip : "-") + " .. " + (c.until ? c.until : "-"));
    const JobResult r =
        DecodeApeFile(dir.Path("in.ape").c_str(), dir.Path("part.wav").c_str(), Part(c.skip, c.until, GetParam()));
    ASSERT_EQ(r.status, kJobOk) << r.message;
    EXPECT_EQ(r.firstBlock, c.first);
    EXPECT_EQ(r.endBlock, c.end);
    EXPECT_EQ(r.audioBlocks, c.end - c.first);
    // Only the frames the range touches are decoded. `end` is exclusive, hence the - 1: blocks
    // 8192 to 12288 need frame 2 alone (12287 / 4096 - 8192 / 4096 + 1 = 1), while 8191 to 12289
    // need frames 1 to 3.
    EXPECT_EQ(r.framesChecked, (c.end - 1) / kBlocksPerFrame - c.first / kBlocksPerFrame + 1);
    EXPECT_TRUE(ReadFileBytes(dir.Path("part.wav")) == PartWav(pcm, 16, 2, c.first, c.end));
  }
}

// A mono file of three full frames and one of 500 blocks. The expected WAV has no trailing bytes,
// so the two terminating bytes must stay out of each part, also of the one that runs to the end of
// the audio.
TEST_P(PartialDecode, LegacyFilesToo) {
  legacy_test::LegacyFileOptions options;
  options.version = 3800;
  options.channels = 1;
  const int32_t perFrame = legacy_test::BlocksPerFrameFor(options.version, options.level);
  const int32_t blocks = 3 * perFrame + 500;
  for (int32_t i = 0; i < blocks; ++i) options.samples.push_back(static_cast<int32_t>(9000 * std::sin(i * 0.02)));
  options.terminating = {9, 9};
  const legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(options);
  TempDir dir;
  WriteFileBytes(dir.Path("old.ape"), file.bytes);
  // Kept in named strings because the cases hold only their `c_str()` pointers. The range takes
  // the last 10 blocks of frame 0, all of frame 1 and the first 7 blocks of frame 2.
  const std::string from = std::to_string(perFrame - 10), to = std::to_string(2 * perFrame + 7);
  const PartCase cases[] = {
      {from.c_str(), to.c_str(), perFrame - 10, 2 * perFrame + 7},
      {nullptr, "-100", 0, blocks - 100},
      {"-700", nullptr, blocks - 700, blocks},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(std::string(c.skip ? c.skip : "-") + " .. " + (c.until ? c.until : "-"));
    const JobResult r =
        DecodeApeFile(dir.Path("old.ape").c_str(), dir.Path("part.wav").c_str(), Part(c.skip, c.until, GetParam()));
    ASSERT_EQ(r.status, kJobOk) << r.message;
    EXPECT_TRUE(ReadFileBytes(dir.Path("part.wav")) == PartWav(file.pcm, 16, 1, c.first, c.end));
  }
}

// The tests are named by thread count, "1thread" and "3thread".
INSTANTIATE_TEST_SUITE_P(Threads, PartialDecode, ::testing::Values(1, 3),
                         [](const auto& p) { return std::to_string(p.param) + "thread"; });

// An explicit range over all 5000 blocks must give the same file as a decode with no range, not
// the bare header and samples that `PartWav` builds. It also shows that an end equal to the length
// is accepted.
TEST(PartialDecode, APartThatIsTheWholeFileIsTheOriginalByteForByte) {
  TempDir dir;
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, 5000);
  ASSERT_EQ(0, EncodeFile(dir.Path("in.ape"), pcm, PcmFormat(16, 2), EncoderOptions{}, nullptr, {1, 2, 3}));
  ASSERT_EQ(kJobOk, DecodeApeFile(dir.Path("in.ape").c_str(), dir.Path("whole.wav").c_str()).status);
  const JobResult r = DecodeApeFile(dir.Path("in.ape").c_str(), dir.Path("part.wav").c_str(), Part("0", "5000", 1));
  ASSERT_EQ(r.status, kJobOk) << r.message;
  EXPECT_TRUE(ReadFileBytes(dir.Path("part.wav")) == ReadFileBytes(dir.Path("whole.wav")));
}

// A frame that fails inside the part is silence at its place in the part.
TEST(PartialDecode, AFailedFrameInsideThePartIsNamedAndSilent) {
  TempDir dir;
  const std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, kBlocks);
  EncoderOptions encoder;
  encoder.blocksPerFrame = kBlocksPerFrame;
  ASSERT_EQ(0, EncodeFile(dir.Path("in.ape"), pcm, PcmFormat(16, 2), encoder));
  std::vector<uint8_t> bytes = ReadFileBytes(dir.Path("in.ape"));
  // Frame 3 lies between the 4th and 5th seek-table entries (the table
  // follows the 52-byte descriptor and the 24-byte header).
  auto entry = [&](size_t i) {
    // Entries are 4 bytes, little-endian: entry 3 is at 76 + 12 = 88. The top byte is shifted as
    // unsigned, so a large offset cannot turn negative before it is widened.
    const size_t at = 76 + 4 * i;
    return static_cast<size_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t{bytes[at + 3]} << 24);
  };
  bytes[(entry(3) + entry(4)) / 2] ^= 0x20;
  WriteFileBytes(dir.Path("bad.ape"), bytes);
  for (int32_t threads : {1, 3}) {
    // Blocks 10000 to 20000 begin inside frame 2 and end inside frame 4, so the damaged frame 3
    // lies wholly within the part.
    const JobResult r = DecodeApeFile(dir.Path("bad.ape").c_str(), dir.Path("part.wav").c_str(),
                                      Part("10000", "20000", threads));
    ASSERT_EQ(r.status, kJobFramesFailed) << r.message;
    // The frame is numbered by its place in the file, not in the part.
    EXPECT_EQ(r.failedFrames, std::vector<int32_t>{3});
    std::vector<uint8_t> expected = PartWav(pcm, 16, 2, 10000, 20000);
    // Frame 3 holds blocks 12288 to 16384. Counted from the part's start and past the 44-byte
    // header, at 4 bytes a block, its silence fills bytes 9196 to 25580 of the WAV file.
    std::fill(expected.begin() + 44 + (12288 - 10000) * 4, expected.begin() + 44 + (16384 - 10000) * 4, 0);
    EXPECT_TRUE(ReadFileBytes(dir.Path("part.wav")) == expected) << threads;
  }
}

// The audio is 44100 blocks, exactly one second, which puts the cases right at the limits: a start
// of 0:01 is block 44100 and leaves nothing to decode, and an end of 44101 is one block too far.
// "+0" resolves to the start itself, which makes the range empty. The messages quote the positions
// as they were typed.
TEST(PartialDecode, RangesOutsideTheAudioAreRefusedAndWriteNothing) {
  TempDir dir;
  ASSERT_EQ(0, EncodeFile(dir.Path("in.ape"), MakePcm(Signal::Music, 16, 2, 44100), PcmFormat(16, 2), EncoderOptions{}));
  const std::string in = dir.Path("in.ape");
  const struct {
    const char* skip;
    const char* until;
    std::string message;
  } cases[] = {
      {"0:01", nullptr, in + ": start 0:01 lies at or past the end (the audio lasts 0:01.000)"},
      {nullptr, "44101", in + ": end 44101 lies past the end (the audio lasts 0:01.000)"},
      {"0:00.5", "0:00.2", in + ": end 0:00.2 lies before the start 0:00.5"},
      {"100", "+0", in + ": the range from 100 to +0 is empty"},
  };
  for (const auto& c : cases) {
    const JobResult r = DecodeApeFile(in.c_str(), dir.Path("part.wav").c_str(), Part(c.skip, c.until, 1));
    EXPECT_EQ(r.status, kJobError);
    EXPECT_EQ(r.message, c.message);
    // Nothing else in this test writes part.wav, so its absence shows that the range was refused
    // without leaving an output file behind.
    EXPECT_FALSE(FileExists(dir.Path("part.wav")));
  }
}

}  // namespace
}  // namespace ape::test
