// The compressor's refusals and its promise about files: bad arguments and
// calls out of order get their codes, and no half-written file is ever left
// behind or put in place of an existing one.
#include "ape/encoder/compressor.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "ape/container/error_code.h"
#include "ape/encoder/compress_error.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// One row of the argument table. change receives pointers to a set of valid arguments and spoils
// what the row is about, so the expected code can be traced to that change.
struct StartCase {
  const char* name;
  int32_t expected;
  void (*change)(WaveFormatEx* format, EncoderOptions* options, int64_t* maxAudioBytes, int32_t* headerBytes,
                 bool* nullHeader, bool* nullFormat);
};

// Leaves the arguments valid: the row that uses it shows that the defaults pass, without which the
// refusals would prove little.
void Keep(WaveFormatEx*, EncoderOptions*, int64_t*, int32_t*, bool*, bool*) {}

// -1 is a legal value for both byte counts (length unknown, no stored header), so -2 is the
// nearest value that must be refused. The lambdas capture nothing, which is what lets them convert
// to the plain function pointer in StartCase.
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
       // The version has to be lowered together with the level: 3949 is the last version before
       // 3950, the bound the row's name gives for level 5000.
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

class StartArguments : public ::testing::TestWithParam<StartCase> {};

// Spoils one set of valid arguments as the row says and checks the code from Start. For refusals
// the folder is listed while the compressor still exists, so Start itself must leave nothing
// behind and cannot count on the destructor.
TEST_P(StartArguments, AreCheckedAndLeaveNoFile) {
  const StartCase& c = GetParam();
  TempDir dir;
  WaveFormatEx format = PcmFormat(16, 2);
  EncoderOptions options;
  int64_t maxAudioBytes = -1;
  // Four bytes of the 16 in header are offered, so the unchanged arguments also cover Start with a
  // stored header.
  int32_t headerBytes = 4;
  bool nullHeader = false;
  bool nullFormat = false;
  c.change(&format, &options, &maxAudioBytes, &headerBytes, &nullHeader, &nullFormat);
  const uint8_t header[16] = {};
  // Declared after dir and therefore destroyed first: in the valid row the unfinished encoder is
  // gone before its folder is removed.
  Compressor compressor;
  EXPECT_EQ(c.expected, compressor.Start(dir.Path("out.ape").c_str(), nullFormat ? nullptr : &format,
                                         maxAudioBytes, options, nullHeader ? nullptr : header, headerBytes));
  if (c.expected != 0) {
    EXPECT_TRUE(ListDir(dir.path()).empty()) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, StartArguments, ::testing::ValuesIn(kStartCases),
                         [](const ::testing::TestParamInfo<StartCase>& p) {
                           // gtest allows only letters, digits and underscores in these names, so
                           // "rate 0" becomes "rate_0". Two rows must not end up with the same
                           // name.
                           std::string name = p.param.name;
                           for (char& ch : name) {
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Compressor, OutputThatCannotBeCreated) {
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  // Among these are a file in a folder that does not exist and the path of a folder itself; both
  // are well-formed arguments that fail only when the output is opened.
  const std::string names[] = {dir.Path("missing/out.ape"), dir.path(), ""};
  for (const std::string& name : names) {
    Compressor compressor;
    EXPECT_EQ(CompressError::InvalidOutputFile, compressor.Start(name.c_str(), &format, -1, {}, nullptr, -1)) << name;
  }
  Compressor compressor;
  // A null path is a bad argument rather than a bad file, hence the different code.
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Start(nullptr, &format, -1, {}, nullptr, -1));
}

// Walks one compressor through its states: before Start, while encoding and after Finish. Refused
// calls must not change the state, which is why the same object is used throughout.
TEST(Compressor, CallsOutOfOrder) {
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  // Four bytes are exactly one block of 16-bit stereo.
  const uint8_t data[4] = {};
  Compressor compressor;
  EXPECT_EQ(CompressError::OutOfOrder, compressor.AddData(data, 4));
  EXPECT_EQ(CompressError::OutOfOrder, compressor.Finish(nullptr, 0, 0));
  ASSERT_EQ(0, compressor.Start(dir.Path("a.ape").c_str(), &format, -1, {}, nullptr, -1));
  // A second Start is refused while the first file is being made. It must neither create b.ape nor
  // disturb a.ape, as the last two checks show.
  EXPECT_EQ(CompressError::OutOfOrder, compressor.Start(dir.Path("b.ape").c_str(), &format, -1, {}, nullptr, -1));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.AddData(nullptr, 4));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.AddData(data, -1));
  EXPECT_EQ(0, compressor.AddData(data, 4));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(data, 2, 3));  // more WAV bytes than data
  // A null pointer is accepted only with a count of 0, as in the call that succeeds below.
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(nullptr, 2, 2));
  EXPECT_EQ(ErrorCode::InvalidParameter, compressor.Finish(data, -1, 0));
  EXPECT_EQ(0, compressor.Finish(nullptr, 0, 0));  // still possible after refused calls
  // Finish ends the encoding for good: from here on the calls get the same code as before Start.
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
  // A call that would pass the announced 100 bytes is refused as a whole. Had it taken the part
  // that fits, the next call with 100 bytes would be refused too.
  EXPECT_EQ(CompressError::InputTooLarge, compressor.AddData(pcm.data(), 200));
  EXPECT_EQ(0, compressor.AddData(pcm.data(), 100));
  // The announced length is used up now, so even a single block more is too much.
  EXPECT_EQ(CompressError::InputTooLarge, compressor.AddData(pcm.data() + 100, 4));
  ASSERT_EQ(0, compressor.Finish(nullptr, 0, 0));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  // 100 bytes are 25 blocks, and none of the refused bytes may show up in the file.
  EXPECT_TRUE(d.pcm == std::vector<uint8_t>(pcm.begin(), pcm.begin() + 100));
}

// An encoder dropped before Finish leaves the folder as it was: an
// existing file of the output's name keeps its bytes, and no temporary
// file remains, whether the frames waited in the scratch file or went
// into the output as they came (length announced).
TEST(Compressor, UnfinishedOutputLeavesNothingBehind) {
  // Both rounds write to the same path, so the second also shows that the first left the old file
  // in place.
  TempDir dir;
  const std::string path = dir.Path("keep.ape");
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  WriteFileBytes(path, old);
  const auto pcm = MakePcm(Signal::Music, 16, 2, 3 * 4096);
  const WaveFormatEx format = PcmFormat(16, 2);
  for (const int64_t announced : {int64_t{-1}, static_cast<int64_t>(pcm.size())}) {
    Compressor compressor;
    EncoderOptions options;
    // Small frames, so that the 3 * 4096 blocks fill three of them and coded data exists when the
    // encoder is dropped.
    options.blocksPerFrame = 4096;
    ASSERT_EQ(0, compressor.Start(path.c_str(), &format, announced, options, nullptr, -1));
    ASSERT_EQ(0, compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())));
    EXPECT_EQ(old, ReadFileBytes(path)) << announced;  // not touched while encoding
  }
  // Looked at again after the loop, because the destructor runs at the end of each round and could
  // still have touched the file.
  EXPECT_EQ(old, ReadFileBytes(path));
  EXPECT_EQ(std::vector<std::string>{"keep.ape"}, ListDir(dir.path()));

  // Finishing replaces it.
  ASSERT_EQ(0, EncodeFile(path, pcm, format, {}));
  // The same path now decodes to the new audio, so the old bytes were kept only because Finish had
  // not been called.
  EXPECT_TRUE(DecodeFile(path).pcm == pcm);
  EXPECT_EQ(std::vector<std::string>{"keep.ape"}, ListDir(dir.path()));
}

// A file whose audio length is announced gets its frames written into it as
// they are coded; the file must be the one made without the announcement,
// also when the audio ends before the announced length (fewer frames, a
// shorter header: the file is laid out again) or holds a partial block.
TEST(Compressor, AnnouncedLengthGivesTheSameFile) {
  // With frames of 4096 blocks, 2 * 4096 + 10 blocks make three frames, the last with 10 blocks.
  // Announcing 5 * 4096 promises five frames, so the count changes; announcing 3 * 4096 promises
  // three, so only the last one is shorter. The maximum of int64_t shows that the announced length
  // cannot simply be set aside as space.
  const struct {
    const char* name;
    int32_t version;
    int64_t blocks;     // given
    int64_t announced;  // bytes announced (blocks of 4 bytes)
  } cases[] = {
      {"exact", 3990, 3 * 4096, 3 * 4096 * 4},
      {"partial last frame", 3990, 2 * 4096 + 10, (2 * 4096 + 10) * 4},
      {"ends frames early", 3990, 2 * 4096 + 10, 5 * 4096 * 4},
      {"ends inside the last frame", 3990, 2 * 4096 + 10, 3 * 4096 * 4},
      {"nothing given", 3990, 0, 2 * 4096 * 4},
      {"a partial block announced", 3990, 4096, 4096 * 4 + 2},
      {"far more announced than any file holds", 3990, 4096, std::numeric_limits<int64_t>::max()},
      {"older layout, exact", 3950, 1000, 1000 * 4},
      {"older layout, nothing", 3950, 0, 0},
      {"older layout, nothing given of much", 3950, 0, 1000 * 4},
  };
  TempDir dir;
  const WaveFormatEx format = PcmFormat(16, 2);
  const std::vector<uint8_t> tail = {'T', 'A', 'I', 'L', 'x'};
  for (const auto& c : cases) {
    const auto pcm = MakePcm(Signal::Music, 16, 2, static_cast<int32_t>(c.blocks));
    for (const int32_t threads : {1, 3}) {
      // Makes one file and returns its bytes. Apart from the path, the announced length is all
      // that differs between two calls in the same round, so a difference in the result can only
      // come from it.
      auto encode = [&](const std::string& path, int64_t announced) {
        WriteFileBytes(path, {'o', 'l', 'd'});  // replaced only when finished
        Compressor compressor;
        compressor.SetThreads(threads);
        EncoderOptions options;
        options.version = c.version;
        // The rows with version 3950 keep the default frame size.
        if (c.version >= 3980) options.blocksPerFrame = 4096;
        EXPECT_EQ(0, compressor.Start(path.c_str(), &format, announced, options, nullptr, -1)) << c.name;
        // data() of an empty vector may be null, so AddData is left out when the row gives no
        // audio.
        if (!pcm.empty()) {
          EXPECT_EQ(0, compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size()))) << c.name;
        }
        // Five bytes follow the audio but only four are declared as WAV bytes, so the two counts
        // differ and a mix-up of them could show in the comparison.
        EXPECT_EQ(0, compressor.Finish(tail.data(), static_cast<int32_t>(tail.size()), 4)) << c.name;
        // Read while the compressor still exists: the finished file must be in place when Finish
        // returns, not only after the destructor.
        return ReadFileBytes(path);
      };
      const std::vector<uint8_t> unknown = encode(dir.Path("unknown.ape"), -1);
      const std::vector<uint8_t> announced = encode(dir.Path("announced.ape"), c.announced);
      // The whole files are compared, header and tail included. Since this alone would pass if
      // both were wrong in the same way, the next check decodes the announced one.
      EXPECT_EQ(unknown, announced) << c.name << ", " << threads << " threads";
      EXPECT_TRUE(DecodeFile(dir.Path("announced.ape")).pcm == pcm) << c.name;
    }
  }
  // After 40 encodes (10 rows, 2 thread counts, 2 files each) only the two outputs may remain.
  // They are sorted because ListDir gives no fixed order.
  std::vector<std::string> left = ListDir(dir.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ((std::vector<std::string>{"announced.ape", "unknown.ape"}), left);
}

// A file that appears at the output's path while encoding, with replacing
// not allowed, is kept: whether Finish only writes the header into the file
// being made (exact length) or makes the file again from the scratch copy
// (audio shorter than announced).
TEST(Compressor, AFileThatAppearsWhileEncodingIsKept) {
  const auto pcm = MakePcm(Signal::Music, 16, 2, 2 * 4096 + 10);
  const WaveFormatEx format = PcmFormat(16, 2);
  const std::vector<uint8_t> theirs = {'t', 'h', 'e', 'i', 'r', 's'};
  // The audio is 8202 blocks or 32808 bytes. The last row announces 81920, so Finish has to make
  // the file again with fewer frames.
  const struct {
    const char* name;
    int64_t announced;
  } cases[] = {{"unknown length", -1}, {"exact", static_cast<int64_t>(pcm.size())}, {"short", 5 * 4096 * 4}};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.Path("out.ape");
    Compressor compressor;
    // Set before Start. The path is still free then, so Start succeeds and the refusal can only
    // come at the end.
    compressor.SetReplaceExisting(false);
    EncoderOptions options;
    options.blocksPerFrame = 4096;
    ASSERT_EQ(0, compressor.Start(path.c_str(), &format, c.announced, options, nullptr, -1)) << c.name;
    ASSERT_EQ(0, compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size()))) << c.name;
    // Stands in for another program creating the file after all audio was handed over but before
    // Finish.
    WriteFileBytes(path, theirs);
    EXPECT_EQ(CompressError::InvalidOutputFile, compressor.Finish(nullptr, 0, 0)) << c.name;
    EXPECT_EQ(theirs, ReadFileBytes(path)) << c.name;
    // The refused Finish must also clear away its own temporary files; the encoder still exists at
    // this point.
    EXPECT_EQ(std::vector<std::string>{"out.ape"}, ListDir(dir.path())) << c.name;
  }
}

#ifndef _WIN32
// Through a symbolic link the file is written where the link leads and the
// link stays, also when the file is made again from the scratch copy.
TEST(Compressor, AnnouncedLengthThroughALink) {
  const auto pcm = MakePcm(Signal::Music, 16, 2, 2 * 4096 + 10);
  const WaveFormatEx format = PcmFormat(16, 2);
  // The first length is exact, so the file needs no second layout; the second promises five frames
  // where three come, which forces one.
  for (const int64_t announced : {static_cast<int64_t>(pcm.size()), int64_t{5 * 4096 * 4}}) {
    TempDir dir;
    WriteFileBytes(dir.Path("real.ape"), {'o', 'l', 'd'});
    // The target is relative, so it is resolved from the folder of the link and not from the
    // current one.
    ASSERT_EQ(0, ::symlink("real.ape", dir.Path("link.ape").c_str()));
    Compressor compressor;
    EncoderOptions options;
    options.blocksPerFrame = 4096;
    ASSERT_EQ(0, compressor.Start(dir.Path("link.ape").c_str(), &format, announced, options, nullptr, -1));
    ASSERT_EQ(0, compressor.AddData(pcm.data(), static_cast<int32_t>(pcm.size())));
    ASSERT_EQ(0, compressor.Finish(nullptr, 0, 0));
    struct stat st {};
    // lstat describes the link itself; stat would follow it and report a regular file even with
    // the link intact.
    ASSERT_EQ(0, ::lstat(dir.Path("link.ape").c_str(), &st));
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << announced;
    // Decoded by its own name, which shows that the new audio replaced the old bytes behind the
    // link.
    EXPECT_TRUE(DecodeFile(dir.Path("real.ape")).pcm == pcm) << announced;
    std::vector<std::string> left = ListDir(dir.path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ((std::vector<std::string>{"link.ape", "real.ape"}), left) << announced;
  }
}
#endif

}  // namespace
}  // namespace ape::test
