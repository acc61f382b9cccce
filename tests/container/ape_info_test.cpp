/*
 * Checks ApeInfo, which reads an APE file's header when it is constructed and then answers
 * numbered queries through GetInfo. The tests build a file image with the fixture classes, hand it
 * over as a MemoryFileIo or as a named file in the temporary folder, and compare the answers with
 * numbers worked out from the layout. The constructor reports its result through an error
 * variable, which is checked before the answers are used. Answers are plain InfoValue integers, so
 * pointers pass through them by way of InfoFromPointer and are cast back.
 */
#include "ape/container/ape_info.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "ape/container/ape_tag.h"
#include "ape/container/error_code.h"
#include "ape/container/memory_file_io.h"
#include "ape/container/wave_format.h"
#include "tests/container/ape_fixture.h"

namespace {

using ape::ApeInfo;
using ape::InfoId;
using ape::InfoValue;
using fixture::Bytes;
using fixture::SampleCurrent;
using fixture::SampleLegacy;

// Widens each byte to one UTF-16 unit without decoding, so only ASCII names come out right.
std::u16string Wide(const std::string& narrow) { return std::u16string(narrow.begin(), narrow.end()); }

class SampleCurrentTest : public ::testing::Test {
 protected:
  // Members are constructed in the order they are declared, and the order matters here: io_ needs
  // the sample's bytes, and error_ must come before info_, or its own initialiser would overwrite
  // the result that info_'s constructor stored in it.
  SampleCurrent sample_;
  ape::MemoryFileIo io_{sample_.bytes};
  // A value that is not the expected 0, so a constructor that never writes its result fails the
  // test.
  int32_t error_ = -5;
  ApeInfo info_{&error_, &io_};

  // The meaning of p1 and p2 depends on the id: a frame number in p1, or a buffer's address in p1
  // with its size in bytes in p2.
  InfoValue Q(InfoId id, InfoValue p1 = 0, InfoValue p2 = 0) { return info_.GetInfo(id, p1, p2); }
};

TEST_F(SampleCurrentTest, AnswersTheHeaderQueries) {
  ASSERT_EQ(error_, 0);
  // Two full frames and the short last one: 147,456 + 1,000 = 148,456 blocks.
  const int32_t blocks = 2 * 73728 + 1000;
  const int32_t size = static_cast<int32_t>(sample_.bytes.size());
  // 148,456 blocks at 44,100 Hz last 3366.35 ms, and the fraction is dropped, giving 3366.
  const int32_t lengthMs = static_cast<int32_t>(blocks * 1000.0 / 44100);
  struct Case {
    InfoId id;
    InfoValue expected;
  };
  // Sizes follow from 4 bytes per block: the PCM data is 148,456 * 4 = 593,824 bytes, and the WAV
  // total adds the 44 header and 12 terminating bytes for 593,880. The decompressed bitrate is
  // 44,100 * 4 * 8 / 1000 = 1411.2, cut to 1411. The last rows show that a retired id and unknown
  // ids, including those just beside a known range, answer -1 rather than 0.
  const Case cases[] = {
      {InfoId::Version, 3990},
      {InfoId::CompressionLevel, 3000},
      {InfoId::FormatFlags, 0},
      {InfoId::SampleRate, 44100},
      {InfoId::BitsPerSample, 16},
      {InfoId::BytesPerSample, 2},
      {InfoId::Channels, 2},
      {InfoId::BlockAlign, 4},
      {InfoId::BlocksPerFrame, 73728},
      {InfoId::FinalFrameBlocks, 1000},
      {InfoId::TotalFrames, 3},
      {InfoId::WavHeaderBytes, 44},
      {InfoId::WavTerminatingBytes, 12},
      {InfoId::WavDataBytes, blocks * 4},
      {InfoId::WavTotalBytes, blocks * 4 + 44 + 12},
      {InfoId::ApeTotalBytes, size},
      {InfoId::TotalBlocks, blocks},
      {InfoId::LengthMs, lengthMs},
      {InfoId::AverageBitrate, static_cast<int32_t>(size * 8.0 / lengthMs)},
      {InfoId::DecompressedBitrate, 1411},
      {InfoId::Retired1021, -1},
      {static_cast<InfoId>(999), -1},
      {static_cast<InfoId>(1031), -1},
      {static_cast<InfoId>(2000), -1},
      {static_cast<InfoId>(2999), -1},
      {static_cast<InfoId>(3001), -1},
      {static_cast<InfoId>(100000), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Q(c.id), c.expected) << "id " << static_cast<int>(c.id);
  EXPECT_EQ(Q(InfoId::FileInfoRecord) != 0, true);
  // The record comes back as an address inside an integer, so the cast must name exactly the type
  // that ApeInfo stored.
  const auto* record = reinterpret_cast<const ape::ApeFileInfo*>(Q(InfoId::FileInfoRecord));
  EXPECT_EQ(record->junkHeaderBytes, SampleCurrent::kJunk);
  EXPECT_EQ(Q(InfoId::Io), ape::InfoFromPointer(&io_));
  auto* tag = reinterpret_cast<ape::ApeTag*>(Q(InfoId::Tag));
  ASSERT_NE(tag, nullptr);
  EXPECT_EQ(tag->GetTagBytes(), static_cast<int32_t>(sample_.tag.size()));
}

TEST_F(SampleCurrentTest, FrameQueriesUseTheSeekTableAndStopBeforeTheTag) {
  // Seek positions count from the start of the file, so the leading junk is included: 90 + 132 =
  // 222.
  const int32_t first = SampleCurrent::kJunk + SampleCurrent::kHeader;
  struct Case {
    InfoValue frame;
    InfoValue seekByte, frameBytes, frameBlocks;
  };
  // Frame numbers run from 0 to 2. Outside that range the seek position answers 0 while sizes and
  // block counts answer -1, so a caller cannot test all three for the same value. A frame's size
  // is the distance to the next frame's start; the last frame has no successor and ends where the
  // 12 terminating bytes begin.
  const Case cases[] = {
      {-1, 0, -1, -1},
      {0, first, 100, 73728},
      {1, first + 100, 150, 73728},
      {2, first + 250, 80, 1000},  // excludes terminating data and tag
      {3, 0, -1, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Q(InfoId::SeekByte, c.frame), c.seekByte) << c.frame;
    EXPECT_EQ(Q(InfoId::FrameBytes, c.frame), c.frameBytes) << c.frame;
    EXPECT_EQ(Q(InfoId::FrameBlocks, c.frame), c.frameBlocks) << c.frame;
    EXPECT_EQ(Q(InfoId::SeekBit, c.frame), 0) << c.frame;  // no seek bits after 3800
  }
  // 73,728 blocks at 44,100 Hz last 1671 ms; 100 bytes of them make 0 kbit/s,
  // the last frame of 1,000 blocks (22 ms) and 80 bytes makes 29.
  EXPECT_EQ(Q(InfoId::FrameBitrate, 0), 0);
  // Integer division: 640 bits over 22 ms is 29.09, which becomes 29.
  EXPECT_EQ(Q(InfoId::FrameBitrate, 2), 80 * 8 / 22);
  EXPECT_EQ(Q(InfoId::FrameBitrate, 3), 0);
}

TEST_F(SampleCurrentTest, CopiesTheStoredWavHeaderWhenItFits) {
  uint8_t buffer[64];
  std::memset(buffer, 0xCC, sizeof buffer);
  // One byte too few is refused as a whole: nothing is copied, which the untouched 0xCC filler
  // shows.
  EXPECT_EQ(Q(InfoId::WavHeaderData, ape::InfoFromPointer(buffer), 43), -1);
  EXPECT_EQ(buffer[0], 0xCC);
  EXPECT_EQ(Q(InfoId::WavHeaderData, ape::InfoFromPointer(buffer), 44), 0);
  const Bytes expected = fixture::WavHeader((2 * 73728 + 1000) * 4);
  EXPECT_EQ(std::memcmp(buffer, expected.data(), 44), 0);
}

TEST_F(SampleCurrentTest, ReadsTheTerminatingDataAndKeepsThePosition) {
  uint8_t buffer[16];
  std::memset(buffer, 0, sizeof buffer);
  // An arbitrary position away from the terminating data, which starts at 222 + 330 = 552. The
  // query has to move the file position to read it and must put it back.
  ASSERT_EQ(io_.Seek(321, ape::SeekOrigin::Begin), 0);
  EXPECT_EQ(Q(InfoId::WavTerminatingData, ape::InfoFromPointer(buffer), 11), -1);
  // The size given is the room available, not the amount wanted: 12 bytes are written and
  // buffer[12] keeps its zero.
  EXPECT_EQ(Q(InfoId::WavTerminatingData, ape::InfoFromPointer(buffer), 16), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;
  EXPECT_EQ(buffer[12], 0);
  EXPECT_EQ(io_.GetPosition(), 321);
}

TEST(ApeInfoTest, AnApeTagBeforeAnId3TagIsNeitherFrameNorTerminatingData) {
  // The sample's APE tag followed by an ID3v1 tag: the last frame and the
  // terminating data end where the APE tag begins.
  SampleCurrent sample;
  fixture::Id3v1 id3;
  id3.title = "Also";
  ape::MemoryFileIo io(fixture::Concat({sample.bytes, id3.Build()}));
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  // Leaving out just the 128 ID3v1 bytes would not be enough: the APE tag's bytes would then be
  // counted into the last frame.
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 2), 80);
  uint8_t buffer[SampleCurrent::kTerminating];
  ASSERT_EQ(info.GetInfo(InfoId::WavTerminatingData, ape::InfoFromPointer(buffer), sizeof buffer), 0);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xEE);
}

TEST_F(SampleCurrentTest, WaveFormatDescribesThePcm) {
  ape::WaveFormatEx format;
  EXPECT_EQ(Q(InfoId::WaveFormat, ape::InfoFromPointer(&format)), 0);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 44100u);
  EXPECT_EQ(format.nBlockAlign, 4);
  EXPECT_EQ(format.wBitsPerSample, 16);
}

// After Clear the pointer queries answer 0 and the file cannot be loaded again, but numbers
// already read from the header are still answered.
TEST_F(SampleCurrentTest, ClearReleasesEverything) {
  EXPECT_EQ(info_.Clear(), 0);
  EXPECT_EQ(Q(InfoId::Io), 0);
  EXPECT_EQ(Q(InfoId::Tag), 0);
  EXPECT_EQ(info_.LoadFileInformation(), -1);
  EXPECT_EQ(Q(InfoId::SeekByte, 0), 0);
  EXPECT_EQ(Q(InfoId::Version), 3990);  // plain values stay
}

TEST(LegacyInfoTest, CanonicalHeaderAndFramesBeforeTheId3Tag) {
  SampleLegacy sample;
  ape::MemoryFileIo io(sample.bytes);
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  // The older header has no field for blocks per frame, so ApeInfo must supply the number itself:
  // 294,912 is 4 * 73,728.
  EXPECT_EQ(info.GetInfo(InfoId::BlocksPerFrame), 294912);
  EXPECT_EQ(info.GetInfo(InfoId::BitsPerSample), 8);
  EXPECT_EQ(info.GetInfo(InfoId::WavHeaderBytes), 44);
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 0), 40);
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 1), 60);  // the 128 ID3v1 bytes are not frame data
  EXPECT_EQ(info.GetInfo(InfoId::SeekBit, 0), 0);

  uint8_t header[44];
  EXPECT_EQ(info.GetInfo(InfoId::WavHeaderData, ape::InfoFromPointer(header), 43), -1);
  ASSERT_EQ(info.GetInfo(InfoId::WavHeaderData, ape::InfoFromPointer(header), 44), 0);
  // Mono 8-bit PCM takes one byte per block, so the data size equals the block count, 295,412. The
  // file stores no WAV header; the 44 bytes are generated from the format.
  const Bytes expected = fixture::WavHeader(294912 + 500, 22050, 8, 1);
  EXPECT_EQ(std::memcmp(header, expected.data(), 44), 0);
  // No terminating data: nothing is read, even into no room at all.
  EXPECT_EQ(info.GetInfo(InfoId::WavTerminatingData, 0, 0), 0);
}

TEST(LegacyInfoTest, SeekBitsUpTo3800) {
  fixture::LegacyLayout h;
  h.version = 3800;
  h.formatFlags = 0x20;
  h.seekTable = {40, 60};
  // One byte per frame, in step with the seek table. Frame numbers outside the two entries answer
  // 0, the same as a frame that starts on a whole byte.
  h.seekBits = {5, 200};
  ape::MemoryFileIo io(fixture::Concat({h.Build(), fixture::Repeat(1, 100)}));
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(info.GetInfo(InfoId::SeekBit, 0), 5);
  EXPECT_EQ(info.GetInfo(InfoId::SeekBit, 1), 200);
  EXPECT_EQ(info.GetInfo(InfoId::SeekBit, 2), 0);
  EXPECT_EQ(info.GetInfo(InfoId::SeekBit, -1), 0);
}

TEST(ApeInfoTest, StoredHeaderOfZeroBytesCopiesNothing) {
  fixture::CurrentLayout h;
  h.totalFrames = 1;
  // The first frame starts after the 52-byte descriptor, the 24-byte header and this table's
  // single 4-byte entry, at byte 80.
  h.seekTable = {52 + 24 + 4};
  ape::MemoryFileIo io(fixture::Concat({h.Build(), fixture::Repeat(1, 10)}));
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(info.GetInfo(InfoId::WavHeaderBytes), 0);
  // With nothing to copy, a null buffer of size 0 is enough and the call still succeeds.
  EXPECT_EQ(info.GetInfo(InfoId::WavHeaderData, 0, 0), 0);
}

TEST(ApeInfoTest, FrameBitrateOfAFullFrame) {
  fixture::CurrentLayout h;
  h.totalFrames = 2;
  h.formatFlags = 0x20;
  const uint32_t start = 52 + 24 + 8;
  h.seekTable = {start, start + 100000};
  ape::MemoryFileIo io(fixture::Concat({h.Build(), fixture::Repeat(1, 100000 + 10)}));
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 0), 100000);
  // 73,728 blocks last 1671 ms; 800,000 bits over that time is 478.7, cut to 478.
  EXPECT_EQ(info.GetInfo(InfoId::FrameBitrate, 0), 478);
}

TEST(ApeInfoTest, FramesBeyondAShortSeekTableAnswerAsOutOfRange) {
  fixture::CurrentLayout h;
  h.totalFrames = 3;
  h.formatFlags = 0x20;
  // The header announces three frames but the table holds one entry. Frames 1 and 2 pass the check
  // against the frame count, yet have no position to look up.
  h.seekTable = {52 + 24 + 4};
  ape::MemoryFileIo io(fixture::Concat({h.Build(), fixture::Repeat(1, 300)}));
  int32_t error = -5;
  ApeInfo info(&error, &io);
  ASSERT_EQ(error, 0);
  EXPECT_EQ(info.GetInfo(InfoId::SeekByte, 0), 80);
  EXPECT_EQ(info.GetInfo(InfoId::SeekByte, 1), 0);
  EXPECT_EQ(info.GetInfo(InfoId::SeekByte, 2), 0);
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 2), 380);  // from 0: the whole file
}

TEST(ApeInfoTest, UnrecognisedDataFailsWithInvalidInputFile) {
  ape::MemoryFileIo io(fixture::Repeat('x', 1000));
  // Starts at 0, the success value, so the test fails unless the constructor stores an error.
  int32_t error = 0;
  ApeInfo info(&error, &io);
  EXPECT_EQ(error, ape::ErrorCode::InvalidInputFile);
  EXPECT_EQ(info.GetInfo(InfoId::Io), 0);
  EXPECT_EQ(info.GetInfo(InfoId::Tag), 0);
}

TEST(ApeInfoTest, TakesOverAGivenTag) {
  SampleCurrent sample;
  ape::MemoryFileIo io(sample.bytes);
  // Allocated with new because ApeInfo deletes the tag it is given; deleting it here as well would
  // free it twice.
  auto* tag = new ape::ApeTag(&io);
  int32_t error = -5;
  {
    ApeInfo info(&error, &io, tag);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(info.GetInfo(InfoId::Tag), ape::InfoFromPointer(tag));
  }  // the tag goes with the object; the sanitizer reports a leak otherwise
}

class ByNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The working directory belongs to the whole process. It is saved here and restored in
    // TearDown, so that relative names resolve in the temporary folder during these tests without
    // affecting others.
    ASSERT_NE(getcwd(cwd_, sizeof cwd_), nullptr);
    ASSERT_EQ(chdir(fixture::TempDir().c_str()), 0);
  }
  void TearDown() override { ASSERT_EQ(chdir(cwd_), 0); }

  static void Append(const std::string& path, const Bytes& bytes) {
    FILE* f = std::fopen(path.c_str(), "ab");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  char cwd_[4096];
};

TEST_F(ByNameTest, OpensTheFileItself) {
  const std::string path = fixture::WriteTemp("sample.ape", SampleCurrent().bytes);
  int32_t error = -5;
  // The widened string is a temporary that dies at the end of this statement, so its pointer is
  // valid only during construction.
  ApeInfo info(&error, Wide(path).c_str());
  ASSERT_EQ(error, 0);
  EXPECT_NE(info.GetInfo(InfoId::Io), 0);
  EXPECT_EQ(info.GetInfo(InfoId::FrameBytes, 2), 80);
}

TEST_F(ByNameTest, MissingOrForeignFilesFail) {
  const std::string foreign = fixture::WriteTemp("foreign.bin", fixture::Repeat('z', 2000));
  for (const std::string& name : {std::string("missing.ape"), foreign}) {
    int32_t error = 0;
    ApeInfo info(&error, Wide(name).c_str());
    EXPECT_EQ(error, ape::ErrorCode::InvalidInputFile) << name;
    EXPECT_EQ(info.GetInfo(InfoId::Io), 0) << name;
  }
  int32_t error = 0;
  // The cast picks the constructor that takes a name; a bare nullptr would fit the one taking an
  // io object too.
  ApeInfo none(&error, static_cast<const ape::WideChar*>(nullptr));
  EXPECT_EQ(error, ape::ErrorCode::InvalidInputFile);
}

TEST_F(ByNameTest, StreamNamesDeferTheTag) {
  // A folder named "HTTP:" lets a file name begin with "HTTP://".
  mkdir("HTTP:", 0700);
  // Results are not checked, so a folder left by an earlier run does no harm.
  mkdir("m01p:", 0700);
  struct Case {
    const char* name;
    bool deferred;
  };
  const Case cases[] = {{"HTTP://a.ape", true}, {"m01p://b.ape", true}, {"./c.ape", false}};
  for (const Case& c : cases) {
    const SampleCurrent sample;
    // Drops the leading "./" so that the file is written under its plain name, while the
    // constructor is still given the name with the prefix.
    fixture::WriteTemp(std::string(c.name).substr(c.name[0] == '.' ? 2 : 0), sample.bytes);
    // With the name's own slashes collapsed the path stays the same file.
    int32_t error = -5;
    ApeInfo info(&error, Wide(c.name).c_str());
    ASSERT_EQ(error, 0) << c.name;
    // A tag written after opening shows only if the tag was not read yet.
    Bytes id3 = fixture::Id3v1{}.Build();
    Append(c.name, id3);
    auto* tag = ape::InfoToPointer<ape::ApeTag>(info.GetInfo(InfoId::Tag));
    // A deferred tag is analysed by this call and sees the appended 128 bytes as well; one
    // analysed at construction still reports the APE tag alone.
    EXPECT_EQ(tag->GetTagBytes() == static_cast<int32_t>(sample.tag.size()) + 128, c.deferred) << c.name;
  }
}

}  // namespace
