// The compressor's refusals and its promise about files: bad arguments and
// calls out of order get their codes, and no half-written file is ever left
// behind or put in place of an existing one.
#include "ape/encoder/compressor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ape/container/error_code.h"
#include "ape/encoder/compress_error.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// One row of the table: a change applied to otherwise valid arguments, and the code Start must
// return. The change is a plain function pointer, so its lambdas can't capture anything and work
// only through the pointers they receive.
struct StartCase {
  const char* name;
  int32_t expected;
  void (*change)(WaveFormatEx* format, EncoderOptions* options, int64_t* maxAudioBytes, int32_t* headerBytes,
                 bool* nullHeader, bool* nullFormat);
};

// Leaves the arguments alone. The row using it shows that the starting values are accepted, so a
// refusal in another row comes from that row's change.
void Keep(WaveFormatEx*, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) {}

// The channel and bit depth rows rebuild the format with FillWaveFormatEx, while the block align
// row changes a single field: 16-bit stereo needs 4 bytes per block, so 3 contradicts the other
// fields. Format tag 3 is the standard WAV tag for floating-point samples.
const StartCase kStartCases[] = {
    {"valid", 0, Keep},
    {"no format", ErrorCode::InvalidParameter,
     [](WaveFormatEx*, EncoderOptions*, int64_t*, int32_t*, bool*, bool* nullFormat) { *nullFormat = true; }},
    {"float samples", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { f->wFormatTag = 3; }},
    {"three channels", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { FillWaveFormatEx(f, 44100, 16, 3); }},
    {"32 bits", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { FillWaveFormatEx(f, 44100, 32, 2); }},
    {"12 bits", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { FillWaveFormatEx(f, 44100, 12, 2); }},
    {"wrong block align", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { f->nBlockAlign = 3; }},
    {"rate 0", CompressError::UnsupportedFormat,
     [](WaveFormatEx* f, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) { f->nSamplesPerSec = 0; }},
    {"level 1500", CompressError::UnsupportedLevel,
     [](WaveFormatEx*, EncoderOptions* o, int64_t*, int32_t*, bool*, bool*) { o->compressionLevel = 1500; }},
    {"level 5000 before 3950", CompressError::UnsupportedLevel,
     [](WaveFormatEx*, EncoderOptions* o, int64_t*, int32_t*, bool*, bool*) {
       // The expected code is the one for the level, so version 3949 itself has to pass the
       // version check. The row tests the pair, not either value alone.
       o->version = 3949;
       o->compressionLevel = 5000;
     }},
    {"version 3920", CompressError::UnsupportedVersion,
     [](WaveFormatEx*, EncoderOptions* o, int64_t*, int32_t*, bool*, bool*) { o->version = 3920; }},
    {"version 3991", CompressError::UnsupportedVersion,
     [](WaveFormatEx*, EncoderOptions* o, int64_t*, int32_t*, bool*, bool*) { o->version = 3991; }},
    {"audio bytes -2", ErrorCode::InvalidParameter,
     [](WaveFormatEx*, EncoderOptions*, int64_t* m, int32_t*, bool*, bool*) { *m = -2; }},
    {"header bytes -2", ErrorCode::InvalidParameter,
     [](WaveFormatEx*, EncoderOptions*, int64_t*, int32_t* h, bool*, bool*) { *h = -2; }},
    {"header bytes without data", ErrorCode::InvalidParameter,
     [](WaveFormatEx*, EncoderOptions*, int64_t*, int32_t* h, bool* n, bool*) {
       *h = 10;
       *n = true;
     }},
};

// Holds no state of its own; each table row becomes a separate test with its own folder and
// compressor.
class StartArguments : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartArguments, AreCheckedAndLeaveNoFile) {
  const StartCase& c = GetParam();
  TempDir dir;
  WaveFormatEx format = PcmFormat(16, 2);
  EncoderOptions options;
  // The starting values describe 16-bit stereo of unknown length (-1) with a 4-byte stored header.
  // The header array below is longer than any length the rows announce, so a row can change the
  // length without causing a read past its end.
  int64_t maxAudioBytes = -1;
  int32_t headerBytes = 4;
  bool nullHeader = false;
  bool nullFormat = false;
  // The flags are applied only when Start is called, since a row can't replace the format or
  // header pointer itself.
  c.change(&format, &options, &maxAudioBytes, &headerBytes, &nullHeader, &nullFormat);
  const uint8_t header[16] = {};
  Compressor compressor;
  EXPECT_EQ(c.expected, compressor.Start(dir.Path("out.ape").c_str(), nullFormat ? nullptr : &format,
                                         maxAudioBytes, options, nullHeader ? nullptr : header, headerBytes));
  // The compressor is still alive here, so the folder must be empty because of the refusal itself
  // and not through the destructor. The valid row is left out, as its encoder has started and not
  // finished.
  if (c.expected != 0) {
    EXPECT_TRUE(ListDir(dir.path()).empty()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StartArguments, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& p) {
                           // Test names may hold only letters, digits and underscores, so other
                           // characters are replaced: "audio bytes -2" becomes "audio_bytes__2".
                           // Row names must still differ after this, because duplicate test names
                           // are rejected.
                           std::string name = p.param.name;
                           for (char& ch : name) {
                             // isalnum is undefined for negative values other than EOF, and plain
                             // char may be signed, hence the cast.
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Compressor, OutputThatCannotBeCreated) {
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  // Three paths that can't become a file: one in a folder that doesn't exist, one that is itself a
  // folder, and an empty one.
  const std::string names[] = {dir.Path("missing/out.ape"), dir.path(), ""};
  for (const std::string& name : names) {
    Compressor compressor;
    EXPECT_EQ(CompressError::InvalidOutputFile, compressor.Start(name.c_str(), &format, -1, {}, nullptr, -1)) << name;
  }
  Compressor compressor;
  // A null path counts as a bad argument, unlike the empty path above, which gets the output
  // file's code.
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Start(nullptr, &format, -1, {}, nullptr, -1));
}

// Takes one compressor through its whole life: before Start, while encoding and after Finish.
// Calls in the wrong state get OutOfOrder, while bad arguments in the right state get
// InvalidParameter and leave the encoder usable.
TEST(Compressor, CallsOutOfOrder) {
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  const uint8_t data[4] = {};
  Compressor compressor;
  EXPECT_EQ(CompressError::OutOfOrder, compressor.AddData(data, 4));
  EXPECT_EQ(CompressError::OutOfOrder, compressor.Finish(nullptr, 0, 0));
  ASSERT_EQ(0, compressor.Start(dir.Path("a.ape").c_str(), &format, -1, {}, nullptr, -1));
  // The second Start must not disturb the running one or create its own file; the last two checks
  // of the test confirm both.
  EXPECT_EQ(CompressError::OutOfOrder, compressor.Start(dir.Path("b.ape").c_str(), &format, -1, {}, nullptr, -1));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.AddData(nullptr, 4));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.AddData(data, -1));
  // Four bytes are exactly one block of 16-bit stereo, accepted although two calls were refused
  // just before.
  EXPECT_EQ(0, compressor.AddData(data, 4));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(data, 2, 3));  // more WAV bytes than data
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(nullptr, 2, 2));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(data, -1, 0));
  EXPECT_EQ(0, compressor.Finish(nullptr, 0, 0));  // still possible after refused calls
  // Finishing is final: the object doesn't go back to accepting data.
  EXPECT_EQ(CompressError::OutOfOrder, compressor.AddData(data, 4));
  EXPECT_EQ(CompressError::OutOfOrder, compressor.Finish(nullptr, 0, 0));
  EXPECT_TRUE(FileExists(dir.Path("a.ape")));
  EXPECT_FALSE(FileExists(dir.Path("b.ape")));
}

TEST(Compressor, MoreAudioThanAnnouncedIsRefused) {
  TempDir dir;
  const auto pcm = MakePcm(Signal::Music, 16, 2, 50);  // 200 bytes
  const WaveFormatEx format = PcmFormat(16, 2);
  Compressor compressor;
  ASSERT_EQ(0, compressor.Start(dir.Path("a.ape").c_str(), &format, 100, {}, nullptr, -1));
  // The limit is 100 bytes, so a call with 200 is refused as a whole. If its first 100 bytes had
  // been taken, the next call would no longer fit.
  EXPECT_EQ(CompressError::InputTooLarge, compressor.AddData(pcm.data(), 200));
  EXPECT_EQ(0, compressor.AddData(pcm.data(), 100));
  // The limit is now reached exactly, so even one more block, 104 bytes in total, is too much.
  EXPECT_EQ(CompressError::InputTooLarge, compressor.AddData(pcm.data() + 100, 4));
  ASSERT_EQ(0, compressor.Finish(nullptr, 0, 0));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  // The file must hold just the accepted 100 bytes, 25 blocks, with nothing from the two refused
  // calls.
  EXPECT_TRUE(d.pcm == std::vector<uint8_t>(pcm.begin(), pcm.begin() + 100));
}

// An encoder dropped before Finish leaves the folder as it was: an
// existing file of the output's name keeps its bytes, and no temporary
// file remains.
TEST(Compressor, UnfinishedOutputLeavesNothingBehind) {
  TempDir dir;
  const std::string path = dir.Path("keep.ape");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFileBytes(path, old);
  // With 4096 blocks per frame, set below, this is exactly three full frames or 49152 bytes, so
  // the encoder is dropped after receiving whole frames and not just a few samples.
  const auto pcm = MakePcm(Signal::Music, 16, 2, 3 * 4096);
  const WaveFormatEx format = PcmFormat(16, 2);
  {
    // The inner scope destroys the compressor without Finish, and the checks after it see the
    // folder as the destructor leaves it.
    Compressor compressor;
    EncoderOptions options;
    options.blocksPerFrame = 4096;
    ASSERT_EQ(0, compressor.Start(path.c_str(), &format, -1, options, nullptr, -1));
    ASSERT_EQ(0, compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())));
    EXPECT_EQ(old, ReadFileBytes(path));  // not touched while encoding
  }
  EXPECT_EQ(old, ReadFileBytes(path));
  // Comparing the whole listing also catches a leftover file under any other name.
  EXPECT_EQ(std::vector<std::string>{"keep.ape"}, ListDir(dir.path()));

  // Finishing replaces it.
  ASSERT_EQ(0, EncodeFile(path, pcm, format, {}));
  // The old three bytes are gone and the new audio decodes in full, so the replacement is
  // complete.
  EXPECT_TRUE(DecodeFile(path).pcm == pcm);
  // A successful run must not leave a temporary file beside the result either.
  EXPECT_EQ(std::vector<std::string>{"keep.ape"}, ListDir(dir.path()));
}

}  // namespace
}  // namespace ape::test
