// Files from our encoder through the decoder's features: block ranges and
// seeking, damaged frames, unknown-length input, stored and canonical WAV
// headers, terminating data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/common/decompressor.h"
#include "ape/container/ape_file_info.h"
#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/container/text_convert.h"
#include "ape/factory/decoder_factory.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// Blocks per frame asked of the encoder, short enough that a file of some 13000 blocks already
// spans four frames. Layouts before 3980 fix their own frame size, so tests that count on this
// value use version 3990.
constexpr int32_t kFrame = 4096;

// Copies blocks from up to but not including to; both are block numbers, not bytes. With a
// blockAlign of 4, blocks 5000 to 9000 are bytes 20000 to 35999. Nothing is clamped here, so
// callers must keep to within the PCM.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& pcm, int32_t blockAlign, int64_t from, int64_t to) {
  return std::vector<uint8_t>(pcm.begin() + from * blockAlign, pcm.begin() + to * blockAlign);
}

uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  // Little-endian. The top byte is widened to unsigned before its shift, because as an int a value
  // of 0x80 or more would reach the sign bit; the lower three bytes fit an int as they are.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// Holds one encoded file together with the PCM it was made from. Encode has to run first: Open,
// BlockAlign and Blocks describe whatever it last wrote, and a second call replaces both the file
// and the PCM.
class EncodedFile : public ::testing::Test {
 protected:
  void Encode(int32_t bits, int32_t channels, int32_t blocks, int32_t blocksPerFrame = kFrame,
              int32_t version = 3990, int32_t level = 2000) {
    bits_ = bits;
    channels_ = channels;
    pcm_ = MakePcm(Signal::Music, bits, channels, blocks, 21);
    EncoderOptions options;
    options.version = version;
    options.compressionLevel = level;
    options.blocksPerFrame = blocksPerFrame;
    // ASSERT macros return without a value, so this helper has to stay void.
    ASSERT_EQ(0, EncodeFile(path_, pcm_, PcmFormat(bits, channels), options));
  }
  // Bytes per block, for example 1 * 24 / 8 = 3 for 24-bit mono.
  int32_t BlockAlign() const { return channels_ * bits_ / 8; }
  int64_t Blocks() const { return static_cast<int64_t>(pcm_.size()) / BlockAlign(); }

  // An open decoder for the whole file.
  std::unique_ptr<Decompressor> Open() {
    std::unique_ptr<WideChar[]> name = Utf8ToWide(path_.c_str());
    int32_t error = 0;
    auto* info = new ApeInfo(&error, name.get());
    // EXPECT rather than ASSERT, since this function returns a value; callers check the decoder
    // for null themselves.
    EXPECT_EQ(0, error);
    std::unique_ptr<Decompressor> decoder(CreateDecompressor(info, -1, -1, &error));
    EXPECT_NE(nullptr, decoder);
    return decoder;
  }

  TempDir dir_;
  // Members are initialised in the order they are declared, so dir_ has to stay above path_.
  std::string path_ = dir_.Path("file.ape");
  int32_t bits_ = 16;
  int32_t channels_ = 2;
  std::vector<uint8_t> pcm_;
};

TEST_F(EncodedFile, RangesDeliverJustTheirBlocks) {
  // 13288 blocks: three full frames and one of 1000 blocks.
  Encode(16, 2, 3 * kFrame + 1000);
  const int64_t total = Blocks();
  // In the last case the finish of 13788 is cut to 13288, so 1288 blocks are expected, starting in
  // the third frame and ending in the fourth.
  const struct {
    int32_t start, finish;
    int64_t from, to;  // expected, after clamping
  } cases[] = {
      {0, static_cast<int32_t>(total), 0, total},
      {5000, 9000, 5000, 9000},                      // across a frame boundary
      {kFrame, 2 * kFrame, kFrame, 2 * kFrame},      // exactly one frame
      {100, 101, 100, 101},                          // one block
      {-5, 50, 0, 50},                               // a negative start is the file's start
      {12000, static_cast<int32_t>(total) + 500, 12000, total},  // a finish past the end is the end
  };
  for (const auto& c : cases) {
    // Pieces of 1000 blocks make the longer ranges take several calls, so the range's end must
    // hold across calls too.
    const Decoded d = DecodeFile(path_, c.start, c.finish, 1000);
    ASSERT_EQ(0, d.openError);
    EXPECT_EQ(0, d.lastResult);
    EXPECT_TRUE(d.pcm == Slice(pcm_, BlockAlign(), c.from, c.to)) << c.start << ".." << c.finish;
    // A ranged decoder describes a WAV file of just the range.
    if (c.from != 0 || c.to != total) {
      std::vector<uint8_t> header(44);
      const WaveFormatEx format = PcmFormat(16, 2);
      // The sizes are those of the range: 5000 to 9000 gives 4000 * 4 = 16000 data bytes. The
      // final 0 says that no trailing bytes follow, which matches the empty terminating data
      // below.
      FillWaveHeader(header.data(), static_cast<int32_t>((c.to - c.from) * BlockAlign()), &format, 0);
      EXPECT_EQ(header, d.header) << c.start << ".." << c.finish;
      EXPECT_TRUE(d.terminating.empty());
    }
  }
}

TEST_F(EncodedFile, SeekLandsOnTheBlock) {
  Encode(24, 1, 3 * kFrame + 777);
  const int64_t total = Blocks();
  // With 13065 blocks in the file, an offset past the end is expected to land on the last block,
  // 13064, and not to fail.
  const struct {
    int32_t offset;
    int64_t expected;
  } cases[] = {{0, 0}, {1, 1}, {kFrame - 1, kFrame - 1}, {kFrame, kFrame}, {10000, 10000},
               {static_cast<int32_t>(total) - 1, total - 1}, {static_cast<int32_t>(total) + 100, total - 1}};
  std::unique_ptr<Decompressor> decoder = Open();
  ASSERT_NE(nullptr, decoder);
  // One decoder serves all cases, so each seek starts from where the previous read stopped. The
  // last one comes after a read that reached the end of the file.
  for (const auto& c : cases) {
    ASSERT_EQ(0, decoder->Seek(c.offset)) << c.offset;
    EXPECT_EQ(c.expected, decoder->GetInfo(InfoId::DecodeCurrentBlock));
    std::vector<uint8_t> out(static_cast<size_t>(300) * BlockAlign());
    int32_t got = 0;
    EXPECT_EQ(0, decoder->GetData(out.data(), 300, &got));
    // A read near the end comes up short without an error: from block 13064 only one of the 300
    // blocks is left.
    const int64_t end = std::min<int64_t>(c.expected + 300, total);
    ASSERT_EQ(end - c.expected, got) << c.offset;
    // Drops the unused tail of the buffer, because comparing vectors also compares their lengths.
    out.resize(static_cast<size_t>(got) * BlockAlign());
    EXPECT_TRUE(out == Slice(pcm_, BlockAlign(), c.expected, end)) << c.offset;
  }
}

// A range that starts in the second of 73728-block frames: the decoder
// loads that frame and discards its leading blocks.
TEST_F(EncodedFile, RangeStartingInsideALargeFrame) {
  // The second frame starts at block 73728, so the range begins 26272 blocks into it. In 8-bit
  // mono a block is one byte, hence the 1 given to Slice.
  Encode(8, 1, 120000, 73728, 3990, 1000);
  const Decoded d = DecodeFile(path_, 100000, 110000);
  ASSERT_EQ(0, d.openError);
  EXPECT_TRUE(d.pcm == Slice(pcm_, 1, 100000, 110000));
}

// A flipped byte inside one frame: that frame comes out as silence and is
// reported, the frames around it decode exactly.
TEST_F(EncodedFile, DamagedFrameBecomesSilenceAndTheNextDecodes) {
  for (int32_t bits : {8, 16}) {
    Encode(bits, 2, 3 * kFrame + 500);
    std::vector<uint8_t> bytes = ReadFileBytes(path_);
    // The seek table follows the 52-byte descriptor and 24-byte header.
    const uint32_t frame1 = Get32(bytes, 76 + 4);
    // Entries are four bytes each, so frame 2's is at 84. It also marks where frame 1 ends.
    const uint32_t frame2 = Get32(bytes, 76 + 8);
    // The midpoint of the two offsets lies inside frame 1's coded data, clear of its neighbours.
    bytes[(frame1 + frame2) / 2] ^= 0x10;
    WriteFileBytes(path_, bytes);

    const Decoded d = DecodeFile(path_);
    ASSERT_EQ(0, d.openError);
    EXPECT_EQ(ErrorCode::InvalidChecksum, d.lastResult);
    EXPECT_EQ(std::vector<int32_t>{1}, d.failedFrames);
    // Must hold before the slices below, which index the decoded PCM by the original's block
    // numbers.
    ASSERT_EQ(pcm_.size(), d.pcm.size());
    const int32_t align = BlockAlign();
    EXPECT_TRUE(Slice(d.pcm, align, 0, kFrame) == Slice(pcm_, align, 0, kFrame));
    // 8-bit WAV samples are unsigned, so silence lies in the middle of their range, here 0x7F;
    // 16-bit samples are signed and use zero.
    const std::vector<uint8_t> silence(static_cast<size_t>(kFrame) * align, bits == 8 ? 0x7F : 0x00);
    EXPECT_TRUE(Slice(d.pcm, align, kFrame, 2 * kFrame) == silence) << bits;
    EXPECT_TRUE(Slice(d.pcm, align, 2 * kFrame, Blocks()) == Slice(pcm_, align, 2 * kFrame, Blocks())) << bits;
  }
}

// Unknown length, odd-sized pieces: the same file as one call with the
// length known.
TEST(UnknownLength, GivesTheSameFile) {
  TempDir dir;
  const auto pcm = MakePcm(Signal::Music, 16, 2, 3 * kFrame + 3);
  EncoderOptions options;
  options.blocksPerFrame = kFrame;
  const std::vector<uint8_t> term = {1, 2, 3};
  ASSERT_EQ(0, EncodeFile(dir.Path("known.ape"), pcm, PcmFormat(16, 2), options, nullptr, term));
  // Pieces of 1, 3 and 4099 bytes split the 4-byte blocks between calls; 65536 exceeds the 49164
  // bytes of PCM.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{4099}, size_t{65536}}) {
    ASSERT_EQ(0, EncodeFile(dir.Path("streamed.ape"), pcm, PcmFormat(16, 2), options, nullptr, term, true, chunk));
    EXPECT_TRUE(ReadFileBytes(dir.Path("known.ape")) == ReadFileBytes(dir.Path("streamed.ape"))) << chunk;
  }
}

// The WAV header and trailing bytes around the PCM, in both header layouts.
class WavParts : public ::testing::TestWithParam<int32_t> {};

TEST_P(WavParts, StoredHeaderComesBackAsStored) {
  TempDir dir;
  const int32_t version = GetParam();
  const auto pcm = MakePcm(Signal::Music, 16, 1, 1500);
  std::vector<uint8_t> header(44);
  const WaveFormatEx format = PcmFormat(16, 1);
  FillWaveHeader(header.data(), static_cast<int32_t>(pcm.size()), &format, 0);
  // Puts a 12-byte LIST chunk (its 3 data bytes padded to an even length) ahead of the 8-byte data
  // chunk header at offset 36. The header grows to 56 bytes, so a rebuilt 44-byte one could not
  // pass for it.
  header.insert(header.begin() + 36, {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0});
  const std::vector<uint8_t> term = {'x', 'y', 'z', 'z', 'y'};
  EncoderOptions options;
  options.version = version;
  ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), pcm, format, options, &header, term));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  ASSERT_EQ(0, d.openError);
  EXPECT_EQ(header, d.header);
  EXPECT_TRUE(d.pcm == pcm);
  EXPECT_EQ(term, d.terminating);
}

TEST_P(WavParts, NoStoredHeaderGivesTheCanonicalOne) {
  TempDir dir;
  const int32_t version = GetParam();
  const auto pcm = MakePcm(Signal::Music, 24, 2, 1500);
  const WaveFormatEx format = PcmFormat(24, 2);
  const std::vector<uint8_t> term = {9, 8, 7};
  EncoderOptions options;
  options.version = version;
  ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), pcm, format, options, nullptr, term));
  std::vector<uint8_t> canonical(44);
  // The canonical header depends on the trailing byte count as well as the PCM size, so both are
  // passed.
  FillWaveHeader(canonical.data(), static_cast<int32_t>(pcm.size()), &format, static_cast<int32_t>(term.size()));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  ASSERT_EQ(0, d.openError);
  EXPECT_EQ(canonical, d.header);
  EXPECT_TRUE(d.pcm == pcm);
  EXPECT_EQ(term, d.terminating);
}

TEST_P(WavParts, EmptyStoredHeaderStaysEmpty) {
  TempDir dir;
  const auto pcm = MakePcm(Signal::Music, 8, 1, 100);
  const std::vector<uint8_t> none;
  EncoderOptions options;
  options.version = GetParam();
  // A pointer to an empty vector stores a header of zero bytes, unlike nullptr, which leaves the
  // decoder to build the canonical one.
  ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), pcm, PcmFormat(8, 1), options, &none));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  ASSERT_EQ(0, d.openError);
  EXPECT_TRUE(d.header.empty());
  EXPECT_TRUE(d.pcm == pcm);
}

// Bytes of an incomplete last block lead the trailing bytes.
TEST_P(WavParts, IncompleteLastBlockIsKeptAsTrailingBytes) {
  TempDir dir;
  auto pcm = MakePcm(Signal::Music, 16, 2, 1000);
  const std::vector<uint8_t> partial = {0xAA, 0xBB, 0xCC};
  std::vector<uint8_t> input = pcm;
  input.insert(input.end(), partial.begin(), partial.end());
  const std::vector<uint8_t> term = {'e', 'n', 'd'};
  EncoderOptions options;
  options.version = GetParam();
  // 777 is not a multiple of the 4-byte block, so blocks are split between calls even before the
  // three odd bytes at the end.
  ASSERT_EQ(0, EncodeFile(dir.Path("a.ape"), input, PcmFormat(16, 2), options, nullptr, term, false, 777));
  const Decoded d = DecodeFile(dir.Path("a.ape"));
  ASSERT_EQ(0, d.openError);
  EXPECT_TRUE(d.pcm == pcm);
  EXPECT_EQ((std::vector<uint8_t>{0xAA, 0xBB, 0xCC, 'e', 'n', 'd'}), d.terminating);
}

// 3940 has the older header layout and 3990 the descriptor layout, which begins at 3980.
INSTANTIATE_TEST_SUITE_P(Layouts, WavParts, ::testing::Values(3940, 3990),
                         [](const ::testing::TestParamInfo<int32_t>& p) { return "v" + std::to_string(p.param); });

}  // namespace
}  // namespace ape::test
