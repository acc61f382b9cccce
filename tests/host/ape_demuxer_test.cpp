// The "APE" input format through the framework: probing, headers and their
// refusals, packets, the end of the data, and seeking.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "codec_test_support.h"
#include "host_test_support.h"
#include "tests/container/ape_fixture.h"

namespace {

using host_test::Input;
using host_test::kApeCodecId;
using host_test::MakeApeFile;
using host_test::Shape;

// Takes the length straight from the APE file information, without the input format, so the
// demuxer's duration can be checked against a second source.
int64_t LengthMs(const std::string& path) {
  int32_t error = 0;
  ape::ApeInfo info(&error, ape::Utf8ToWide(path.c_str()).get());
  EXPECT_EQ(error, 0);
  return int64_t(info.GetInfo(ape::InfoId::LengthMs));
}

TEST(ApeProbe, NeedsMoreThan1024BytesStartingWithTheMagic) {
  struct Case {
    const char* start;
    int size;
    int score;
  };
  const Case cases[] = {
      {"MAC ", 1025, 100}, {"MAC ", 1024, 0}, {"MAC ", 4096, 100}, {"MAC ", 4, 0},
      {"ID3\x04", 4096, 0}, {"mac ", 4096, 0}, {"MACX", 4096, 0},   {"RIFF", 4096, 0},
  };
  // The comma runs Plugin() first and keeps only the result of the lookup, so the lookup happens
  // after the plug-in is in place.
  AVInputFormat* ape = (host_test::Plugin(), find_input_format("APE"));
  ASSERT_NE(ape, nullptr);
  for (const auto& c : cases) {
    // One zero byte more than the probe is told about. The size passed on is c.size, so the 1024
    // case stays just below the limit although the buffer holds 1025 bytes.
    std::vector<uint8_t> data(size_t(c.size) + 1, 0);
    std::memcpy(data.data(), c.start, 4);
    AVProbeData probe{"probe.ape", data.data(), c.size};
    EXPECT_EQ(ape->read_probe(&probe), c.score) << c.start << " " << c.size;
  }
}

class ApeHeader : public ::testing::TestWithParam<Shape> {
 protected:
  ape::test::TempDir dir_;
};

TEST_P(ApeHeader, DescribesTheStreamAndDeliversAllPcmIn4096BlockPackets) {
  const Shape& shape = GetParam();
  // 13522 blocks: three full packets of 4096 and a rest of 1234, so the short last packet is
  // covered too.
  const int blocks = 3 * 4096 + 1234;
  std::vector<uint8_t> pcm;
  std::string file = MakeApeFile(dir_.Path("in.ape"), shape, blocks, 2000, &pcm);
  Input input(file);  // probed, not forced
  ASSERT_EQ(input.result, 0);
  EXPECT_STREQ(input.context->iformat->name, "APE");
  ASSERT_EQ(input.context->nb_streams, 1u);
  AVStream* st = input.stream();
  EXPECT_EQ(st->id, 1);
  EXPECT_EQ(st->start_time, 0);
  EXPECT_EQ(st->time_base.num, 1);
  EXPECT_EQ(st->time_base.den, 1000000);
  EXPECT_EQ(st->pts_wrap_bits, 32);
  // The file information counts milliseconds and the stream's time base is a microsecond, hence
  // the factor 1000.
  int64_t expectedUs = LengthMs(file) * 1000;
  EXPECT_GT(expectedUs, 0);
  EXPECT_EQ(st->duration, expectedUs);
  EXPECT_EQ(input.context->duration, expectedUs);
  AVCodecContext* codec = st->codec;
  EXPECT_EQ(codec->codec_type, CODEC_TYPE_AUDIO);
  EXPECT_EQ(codec->codec_id, kApeCodecId);
  EXPECT_STREQ(codec->codec_name, "APE");
  EXPECT_EQ(codec->channels, shape.channels);
  EXPECT_EQ(codec->sample_rate, shape.sampleRate);
  EXPECT_EQ(codec->bits_per_sample, shape.bits);

  std::vector<int> sizes;
  std::vector<uint8_t> got;
  // Reading goes on until a read fails; the -1 is that last result and means the end of the data.
  EXPECT_EQ(host_test::ReadAllPackets(input, &sizes, &got), -1);
  // Bytes per block, one sample for every channel: 24 bits and 2 channels give 6, so a full packet
  // is 24576 bytes.
  const int align = shape.channels * shape.bits / 8;
  EXPECT_EQ(sizes, (std::vector<int>{4096 * align, 4096 * align, 4096 * align, 1234 * align}));
  EXPECT_TRUE(got == pcm);
  // The end stays the end.
  AVPacket packet;
  EXPECT_EQ(input_read_packet(input.context, &packet), -1);
  EXPECT_EQ(packet.data, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ApeHeader,
                         ::testing::Values(Shape{16, 2, 44100}, Shape{16, 1, 22050},
                                           Shape{8, 1, 8000}, Shape{8, 2, 11025},
                                           Shape{24, 2, 48000}, Shape{24, 1, 96000}),
                         [](const auto& param) {
                           // Gives names such as 16bit2ch. The sample rate is left out, so two
                           // shapes with the same width and channel count would clash, and test
                           // names must be unique.
                           return std::to_string(param.param.bits) + "bit" +
                                  std::to_string(param.param.channels) + "ch";
                         });

TEST(ApeHeaderRefusals, FilesTheDecoderCannotReadGiveIoError) {
  ape::test::TempDir dir;
  // Returns the path it wrote, so that the case table can create its files in place.
  auto write = [&dir](const std::string& name, const fixture::Bytes& bytes) {
    ape::test::WriteFileBytes(dir.Path(name), bytes);
    return dir.Path(name);
  };
  // A header in the old layout followed by 6000 filler bytes in place of frames. The file
  // information can still be read from it, so a refusal has to come from the later step.
  auto legacy = [](uint16_t version) {
    fixture::LegacyLayout layout;
    layout.version = version;
    layout.formatFlags = 0x20;  // no stored WAV header
    layout.totalFrames = 2;
    layout.finalFrameBlocks = 500;
    layout.seekTable = {40, 3000};
    return fixture::Concat({layout.Build(), fixture::Repeat(0x55, 6000)});
  };
  std::vector<uint8_t> pcm;
  std::string good = MakeApeFile(dir.Path("good.ape"), Shape{16, 2, 44100}, 5000, 2000, &pcm);
  std::vector<uint8_t> goodBytes = ape::test::ReadFileBytes(good);
  // Differs from the good file in its first byte only, so nothing but the magic can be the cause
  // of the refusal.
  std::vector<uint8_t> noMagic = goodBytes;
  noMagic[0] = 'X';
  struct Case {
    const char* what;
    std::string file;
    bool headerReadable;  // the file information opens; only the decoder refuses
  };
  const Case cases[] = {
      {"text", write("text.ape", fixture::Repeat('t', 3000)), false},
      {"no magic", write("nomagic.ape", noMagic), false},
      {"version 3920", write("v3920.ape", legacy(3920)), true},
      {"version 3800", write("v3800.ape", legacy(3800)), true},
      {"version 3100", write("v3100.ape", legacy(3100)), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t error = 0;
    ape::ApeInfo info(&error, ape::Utf8ToWide(c.file.c_str()).get());
    EXPECT_EQ(error == 0, c.headerReadable);
    // The format is named, so probing does not get to turn the file away first; the refusal comes
    // from reading the header.
    Input input(c.file, "APE");
    EXPECT_EQ(input.result, -5);
    // A failed open must leave no context behind for the caller.
    EXPECT_EQ(input.context, nullptr);
  }
}

TEST(ApeHeaderVersions, EveryVersionFrom3930IsPlayed) {
  ape::test::TempDir dir;
  const std::vector<uint8_t> pcm =
      ape::test::MakePcm(ape::test::Signal::Music, 16, 2, 9000);
  // 3930 is the lower limit: 3920 is among the refused versions in the test above.
  for (int version : {3930, 3950, 3980, 3990}) {
    SCOPED_TRACE(version);
    ape::EncoderOptions options;
    options.version = version;
    std::string file = dir.Path("v" + std::to_string(version) + ".ape");
    ASSERT_EQ(ape::test::EncodeFile(file, pcm, ape::test::PcmFormat(16, 2), options), 0);
    Input input(file);
    ASSERT_EQ(input.result, 0);
    std::vector<uint8_t> got;
    EXPECT_EQ(host_test::ReadAllPackets(input, nullptr, &got), -1);
    EXPECT_TRUE(got == pcm);
  }
}

TEST(ApeHeaderLongWavHeader, ChannelsAndRateComeFromTheFile) {
  // A stored header of 46 bytes: a format chunk of 18 bytes.
  ape::test::TempDir dir;
  // The fields describe 16-bit mono PCM at 22050 Hz: 2 bytes per block and 44100 bytes per second.
  // The closing zero of the format chunk is the size of its extension, which makes it 18 bytes
  // instead of 16. Both the RIFF and the data size are left at 0.
  fixture::Bytes header;
  fixture::PutText(header, "RIFF");
  fixture::PutLe32(header, 0);
  fixture::PutText(header, "WAVEfmt ");
  fixture::PutLe32(header, 18);
  fixture::PutLe16(header, 1);
  fixture::PutLe16(header, 1);
  fixture::PutLe32(header, 22050);
  fixture::PutLe32(header, 44100);
  fixture::PutLe16(header, 2);
  fixture::PutLe16(header, 16);
  fixture::PutLe16(header, 0);
  fixture::PutText(header, "data");
  fixture::PutLe32(header, 0);
  ASSERT_EQ(header.size(), 46u);
  std::vector<uint8_t> pcm;
  // A little over three seconds, so the seek to second 2 below has a whole second and a partial
  // one after it.
  const int blocks = 3 * 22050 + 100;
  std::string file = MakeApeFile(dir.Path("long.ape"), Shape{16, 1, 22050}, blocks, 2000, &pcm,
                                 &header);
  Input input(file);
  ASSERT_EQ(input.result, 0);
  EXPECT_EQ(input.stream()->codec->channels, 1);
  EXPECT_EQ(input.stream()->codec->sample_rate, 22050);
  // Seeking measures against the file's data size too.
  EXPECT_EQ(input_seek(input.context, -1, 2 * 1000000, 0), 0);
  EXPECT_EQ(input.stream()->cur_dts, 2 * 1000000);
  std::vector<uint8_t> got;
  host_test::ReadAllPackets(input, nullptr, &got);
  // Two seconds of 22050 blocks at 2 bytes each: the output must resume at byte 88200.
  EXPECT_TRUE(got == std::vector<uint8_t>(pcm.begin() + 2 * 22050 * 2, pcm.end()));
}

class ApeSeek : public ::testing::Test {
 protected:
  // Encodes one file for the whole suite, 154350 blocks or 3.5 seconds; the tests only read it.
  // dir_ and pcm_ must exist before MakeApeFile, which takes its path from the one and fills the
  // other.
  static void SetUpTestSuite() {
    dir_ = new ape::test::TempDir;
    pcm_ = new std::vector<uint8_t>;
    file_ = new std::string(
        MakeApeFile(dir_->Path("seek.ape"), Shape{16, 2, 44100}, 3 * 44100 + 22050, 2000, pcm_));
  }
  static void TearDownTestSuite() {
    delete file_;
    delete pcm_;
    delete dir_;
  }
  // The PCM of the next packet.
  static std::vector<uint8_t> NextPacket(Input& input) {
    AVPacket packet;
    int result = input_read_packet(input.context, &packet);
    // An empty result stands for the end or an error; a test that expects data then fails on the
    // size.
    if (result < 0) return {};
    // The bytes are copied out before packet_release, since packet.data must not be used after it.
    std::vector<uint8_t> bytes(packet.data, packet.data + packet.size);
    packet_release(&packet);
    return bytes;
  }
  // The PCM expected from a block on, at 4 bytes per block of 16-bit stereo, cut off at the end of
  // the file. The block must not lie past the end: the subtraction is unsigned and would wrap to a
  // huge count.
  static std::vector<uint8_t> PcmAt(int block, size_t bytes) {
    size_t at = size_t(block) * 4;
    bytes = std::min(bytes, pcm_->size() - at);
    return std::vector<uint8_t>(pcm_->begin() + long(at), pcm_->begin() + long(at + bytes));
  }

  static ape::test::TempDir* dir_;
  static std::vector<uint8_t>* pcm_;
  static std::string* file_;
};
ape::test::TempDir* ApeSeek::dir_;
std::vector<uint8_t>* ApeSeek::pcm_;
std::string* ApeSeek::file_;

// Every seek here returns 0, also one out of range, so the landing place shows only in cur_dts and
// in the next packet. 2900000 microseconds, for example, lands on second 2, which is block 88200.
TEST_F(ApeSeek, LandsOnTheWholeSecondOrRestartsPastTheEnd) {
  struct Case {
    int64_t timestamp;
    int64_t curDts;
    int block;  // where the next packet starts
  };
  const Case cases[] = {
      {2900000, 2000000, 2 * 44100},  // the fraction is dropped
      {1000000, 1000000, 44100},
      {0, 0, 0},
      {999999, 0, 0},
      {3000000, 3000000, 3 * 44100},  // the last, partial second
      {4000000, 0, 0},                // past the end: from the start again
      {3600LL * 1000000 * 24, 0, 0},
      {-2000000, 0, 0},
  };
  Input input(*file_);
  ASSERT_EQ(input.result, 0);
  // Moves off the start, so the first seek already has a position to change. All cases share this
  // one input, and each seek starts from where the case before it stopped.
  NextPacket(input);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.timestamp);
    EXPECT_EQ(input_seek(input.context, 0, c.timestamp, 0), 0);
    EXPECT_EQ(input.stream()->cur_dts, c.curDts);
    std::vector<uint8_t> packet = NextPacket(input);
    // In all the cases more than 4096 blocks remain, so this comes to a full packet of 16384
    // bytes; even second 3 has 22050 blocks left.
    EXPECT_EQ(packet.size(), std::min<size_t>(4096 * 4, pcm_->size() - size_t(c.block) * 4));
    EXPECT_TRUE(packet == PcmAt(c.block, 4096 * 4));
  }
}

// The end of the data is not final: a seek must clear it. 1.5 seconds is cut to second 1, so the
// second pass starts at block 44100 and runs to the end.
TEST_F(ApeSeek, AfterTheEndASeekPlaysAgain) {
  Input input(*file_);
  ASSERT_EQ(input.result, 0);
  std::vector<uint8_t> all;
  EXPECT_EQ(host_test::ReadAllPackets(input, nullptr, &all), -1);
  EXPECT_EQ(input_seek(input.context, -1, 1500000, 0), 0);
  std::vector<uint8_t> rest;
  EXPECT_EQ(host_test::ReadAllPackets(input, nullptr, &rest), -1);
  EXPECT_TRUE(rest == PcmAt(44100, pcm_->size()));
}

}  // namespace

namespace {

// Damaged files are refused or played to their end; nothing reads outside
// what it was given (the sanitizer builds watch that).
TEST(ApeDamagedInput, IsRefusedOrPlayedToTheEnd) {
  ape::test::TempDir dir;
  std::vector<uint8_t> pcm;
  std::string good = MakeApeFile(dir.Path("good.ape"), Shape{16, 2, 44100}, 3 * 4096 + 99, 3000, &pcm);
  const std::vector<uint8_t> bytes = ape::test::ReadFileBytes(good);
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
  };
  // Keeps the first size bytes, or the whole file if it is shorter.
  auto truncated = [&bytes](size_t size) {
    return std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(std::min(size, bytes.size())));
  };
  // Inverts some bits in count bytes from at on, stopping at the end of the file. The mask is not
  // zero, so each byte touched really changes.
  auto flipped = [&bytes](size_t at, size_t count) {
    std::vector<uint8_t> out = bytes;
    for (size_t i = at; i < std::min(at + count, out.size()); ++i) out[i] ^= 0xA5;
    return out;
  };
  // The descriptor case starts at byte 8 and so leaves the magic whole; damage there gets past a
  // check of the first four bytes. The positions for the frames and the end follow from the file
  // size, so they move with the encoded length.
  const Case cases[] = {
      {"header only", truncated(1100)},
      {"half", truncated(bytes.size() / 2)},
      {"last byte missing", truncated(bytes.size() - 1)},
      {"descriptor damaged", flipped(8, 40)},
      {"header damaged", flipped(52, 24)},
      {"frames damaged", flipped(bytes.size() / 3, 64)},
      {"end damaged", flipped(bytes.size() - 200, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = dir.Path("damaged.ape");
    ape::test::WriteFileBytes(file, c.file);
    Input input(file, "APE");
    // Both outcomes are allowed. A refusal must carry the same error as any unreadable file; an
    // accepted file must go through the reads and the seek below.
    if (input.result != 0) {
      EXPECT_EQ(input.result, -5);
      continue;
    }
    std::vector<uint8_t> got;
    EXPECT_EQ(host_test::ReadAllPackets(input, nullptr, &got), -1);
    // Caps what a damaged length field can make the decoder deliver. The intact file holds 12387
    // blocks, about 50 kB; the cap is 8 MB for two channels.
    EXPECT_LE(got.size(), size_t(input.stream()->codec->channels) * 4 * 1000000);
    EXPECT_EQ(input_seek(input.context, -1, 1000000, 0), 0);
    // The result is left open, since what follows the seek depends on the damage; the loop only
    // has to come to an end.
    host_test::ReadAllPackets(input, nullptr, nullptr);
  }
}

}  // namespace
