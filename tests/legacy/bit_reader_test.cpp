// Residual decoding of the older reader bands, raw fields and buffer sizes.
#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "ape/common/range_bit_reader.h"
#include "ape/legacy/legacy_bit_reader.h"
#include "ape/legacy/legacy_factory.h"
#include "bit_writer.h"
#include "fake_source.h"
#include "residual_writer.h"

namespace ape {
namespace {
using legacy_test::BitWriter;
using legacy_test::FakeSource;

// Checks that residuals, raw fields and buffer sizes come out of the legacy reader as the streams
// were written. Each case puts bits into a BitWriter, and Reader serves them through a FakeSource
// and loads the start of the stream; the decoded values, and often the bit position, are then
// compared. Parity turns a raw number into a signed residual: an even raw gives minus its half, an
// odd one its half plus one, so 100 gives -50 and 341 gives 171. A Reader must stay where it was
// built, because its bit reader is given the address of the source beside it.
struct Reader {
  explicit Reader(const BitWriter& w, int32_t version, int32_t blocksPerFrame = 9216)
      : source(w.FileBytes()) {
    source.Set(InfoId::BlocksPerFrame, blocksPerFrame);
    reader = std::make_unique<LegacyBitReader>(&source, version);
    EXPECT_EQ(reader->InitResult(), 0);
    EXPECT_EQ(reader->LoadAt(0, 0), 0);
  }
  std::vector<int32_t> Decode(int32_t count, int32_t frameBytes = 0) {
    // The extra slot past the requested count keeps 777 unless the reader writes too far. The same
    // filler shows which elements were left untouched, which NoMethodFrom3891 relies on.
    std::vector<int32_t> out(static_cast<size_t>(count) + 1, 777);
    reader->DecodeArray(out.data(), count, frameBytes);
    EXPECT_EQ(out.back(), 777) << "wrote past the array";
    out.pop_back();
    return out;
  }
  // Declared before the reader so that it is destroyed after it, since the reader was given a
  // pointer to it.
  FakeSource source;
  std::unique_ptr<LegacyBitReader> reader;
};

TEST(LegacyBitReaderWindowed, FirstFiveCarryTenPlainBits) {
  BitWriter w;
  const uint32_t raws[] = {100, 200, 300, 400, 500};
  for (uint32_t r : raws) {
    // Each value takes 11 bits, the ending 1 and ten plain ones, so the five end at bit 55.
    w.PutUnary(0);
    w.Put(r, 10);
  }
  // Sixth value: 1500 / 10 = 150 has 8 significant bits, so k = 8.
  w.PutUnary(1);
  w.Put(0x55, 8);
  w.Put(0xFFFFFFFF, 32);
  {
    Reader r(w, 3850);
    EXPECT_EQ(r.Decode(5), (std::vector<int32_t>{-50, -100, -150, -200, -250}));
    EXPECT_EQ(r.reader->BitIndex(), 55u) << "count 5 reads exactly five values";
  }
  Reader r(w, 3850);
  // 341 is odd, so it becomes 170 + 1 = 171. Its prefix takes two bits and its low part eight, the
  // 9 + 1 added to 55 below.
  const int32_t raw6 = (1 << 8) | 0x55;
  EXPECT_EQ(r.Decode(6), (std::vector<int32_t>{-50, -100, -150, -200, -250, raw6 / 2 + 1}));
  EXPECT_EQ(r.reader->BitIndex(), 55u + 9u + 1u);
}

TEST(LegacyBitReaderWindowed, WindowStartsFromSumOfFirst64) {
  // 64 values summing to 10000: the 65th is read with k = bitlen(10000 >> 7) = 7.
  std::vector<int32_t> residuals(64, 0);
  uint32_t total = 0;
  for (size_t i = 0; i < 64; ++i) {
    // 63 values of 150 make 9450, so the last is 550. Both are even, giving residuals of -75 and
    // -275.
    const uint32_t raw = i < 63 ? 150 : 10000 - total;
    total += raw;
    residuals[i] = static_cast<int32_t>(raw / 2);
    if (raw % 2) residuals[i] = static_cast<int32_t>(raw / 2 + 1);
    else residuals[i] = -static_cast<int32_t>(raw / 2);
  }
  ASSERT_EQ(total, 10000u);
  BitWriter w;
  legacy_test::WriteWindowed(w, residuals);
  w.PutUnary(2);
  w.Put(0x5B, 7);  // raw (2 << 7) | 0x5B = 347
  w.Put(0, 32);
  Reader r(w, 3859);
  auto out = r.Decode(65);
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 64), residuals);
  EXPECT_EQ(out[64], 347 / 2 + 1);
}

TEST(LegacyBitReaderWindowed, LargeDropLowersKSeveralSteps) {
  // One value of 2^20 - 300 and the rest of the window summing to 300: the
  // window sum is 2^20 (k = 14); once that value leaves, the sum is 300 and
  // the next value is read with k = 2.
  std::vector<int32_t> residuals(65, 0);
  residuals[0] = -((1 << 20) - 300) / 2;  // raw 2^20 - 300
  // Fifty raws of 6 make the 300 and the last 14 stay zero. Index 64 is still read with k = 14,
  // because the big value leaves the window only after it.
  for (size_t i = 1; i <= 50; ++i) residuals[i] = -3;  // raw 6 each
  BitWriter w;
  legacy_test::WriteWindowed(w, residuals);
  w.PutUnary(1);
  w.Put(1, 2);  // raw (1 << 2) | 1 = 5
  w.Put(0, 32);
  Reader r(w, 3800);
  auto out = r.Decode(66);
  EXPECT_EQ(std::vector<int32_t>(out.begin(), out.begin() + 65), residuals);
  EXPECT_EQ(out[65], 3);
}

TEST(LegacyBitReaderAdaptive, ZerosLowerKFromTheStart) {
  // First value 0 (k = 10: prefix 1 then ten 0 bits); sum becomes 15360 <
  // 16384 so the second value is read with k = 9.
  BitWriter w;
  w.PutUnary(0);
  w.Put(0, 10);
  w.PutUnary(1);
  // The prefix gives 1 << 9, so the raw is 512 + 511 and the residual 512. With k still at 10 the
  // reader would also take the zero bit that follows and get 2046.
  w.Put(0x1FF, 9);  // raw 1023
  w.Put(0, 32);
  Reader r(w, 3860);
  EXPECT_EQ(r.Decode(2), (std::vector<int32_t>{0, 512}));
  EXPECT_EQ(r.reader->BitIndex(), 11u + 11u);
}

TEST(LegacyBitReaderAdaptive, EscapeOnlyFrom3881) {
  // Sixteen zeros and the ending 1, then the plain bits.
  BitWriter w;
  // From 3881 the sixteen zeros raise k from 10 to 14 and add nothing else, so raw 16383 gives
  // 8192. At 3880 they are a prefix of 16 above ten plain bits: 16384 + 1023 = 17407, which gives
  // 8704.
  w.PutUnary(16);
  w.Put(0x3FFF, 14);
  w.Put(0, 32);
  {
    Reader r(w, 3881);  // k += 4, z = 0: v = 14 plain bits
    EXPECT_EQ(r.Decode(1), (std::vector<int32_t>{0x3FFF / 2 + 1}));
  }
  Reader r(w, 3880);  // v = (16 << 10) | next 10 bits
  const uint32_t v = (16u << 10) | (0x3FFFu >> 4);
  EXPECT_EQ(r.Decode(1), (std::vector<int32_t>{static_cast<int32_t>(v / 2 + 1)}));
}

TEST(LegacyBitReaderBands, NoMethodFrom3891) {
  BitWriter w;
  w.Put(0x12345678, 32);
  Reader r(w, 3895);
  // With no residual method for this version, decoding neither writes an element nor moves the
  // position.
  EXPECT_EQ(r.Decode(3), (std::vector<int32_t>{777, 777, 777}));
  EXPECT_EQ(r.reader->BitIndex(), 0u);
}

// Method 0 reads 32 plain bits, method 1 a unary prefix above the given number of low bits, and
// method 2 just the given number of bits.
TEST(LegacyBitReaderRaw, Methods) {
  BitWriter w;
  w.Put(0xDEADBEEF, 32);
  w.PutUnary(2);
  w.Put(0x2AAAAAAA, 30);
  w.Put(0x2D, 6);
  Reader r(w, 3800);
  EXPECT_EQ(r.reader->DecodeRaw(0, 0, 0), 0xDEADBEEFu);
  EXPECT_EQ(r.reader->DecodeRaw(1, 30, 0), (2u << 30) | 0x2AAAAAAAu);
  // Method 3 gives 0 and takes no bits; otherwise the next read could not find 0x2D.
  EXPECT_EQ(r.reader->DecodeRaw(3, 6, 0), 0u);
  EXPECT_EQ(r.reader->DecodeRaw(2, 6, 0), 0x2Du);
}

TEST(LegacyBitReaderSizes, BufferBytesByBand) {
  struct Case {
    int32_t version, blocksPerFrame, bytes;
  };
  for (Case c : {Case{3880, 73728, 524288}, Case{3880, 9216, 262144}, Case{3800, 9216, 262144},
                 Case{3885, 73728, 65536}, Case{3890, 9216, 65536}, Case{3895, 73728, 262144}}) {
    EXPECT_EQ(LegacyBitReader::BufferBytes(c.version, c.blocksPerFrame), c.bytes) << c.version;
    BitWriter w;
    Reader r(w, c.version, c.blocksPerFrame);
    // BitCount covers the whole buffer, not the data in it: the writer is empty here, yet 65536
    // bytes still count as 524288 bits.
    EXPECT_EQ(r.reader->BitCount(), static_cast<uint32_t>(c.bytes) * 8);
  }
}

// Below 3900 the legacy reader, from 3900 the range-coded one, each on the
// source's file.
TEST(LegacyBitReaderSizes, ReaderByVersion) {
  BitWriter w;
  for (int32_t version : {3800, 3899, 3900, 3920}) {
    FakeSource source(w.FileBytes());
    source.Set(InfoId::BlocksPerFrame, 9216);
    std::unique_ptr<BitReader> reader(CreateLegacyBitReader(&source, version));
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->InitResult(), 0) << version;
    EXPECT_EQ(dynamic_cast<RangeBitReader*>(reader.get()) != nullptr, version >= 3900) << version;
  }
}

// Random arrays of every length class, written and read back in each band.
struct BandCase {
  int32_t version;
  int32_t count;
  int32_t magnitude;
};
void PrintTo(const BandCase& c, std::ostream* os) {
  *os << "v" << c.version << " count " << c.count << " magnitude " << c.magnitude;
}

class LegacyBitReaderRoundTrip : public ::testing::TestWithParam<BandCase> {};

TEST_P(LegacyBitReaderRoundTrip, DecodesWhatWasWritten) {
  const BandCase c = GetParam();
  std::mt19937 rng(static_cast<uint32_t>(c.version * 31 + c.count));
  std::vector<int32_t> a(static_cast<size_t>(c.count)), b(static_cast<size_t>(c.count));
  for (size_t i = 0; i < a.size(); ++i) {
    // Bursts of loud values between quiet runs move k both ways.
    const int32_t scale = (i / 300) % 2 ? c.magnitude : std::max(3, c.magnitude / 1000);
    // The remainder runs from 0 to 2 * scale, so the value lies between -scale and scale.
    // Magnitude 100 has scale 3 in a quiet run, giving -3 to 3.
    a[i] = static_cast<int32_t>(rng() % (2 * scale + 1)) - scale;
    b[i] = static_cast<int32_t>(rng() % 9) - 4;
  }
  BitWriter w;
  legacy_test::WriteResiduals(w, a, c.version);
  // The second array comes next in the stream, so it decodes correctly only if the first call
  // stopped at the right bit.
  legacy_test::WriteResiduals(w, b, c.version);
  w.Put(0, 32);
  Reader r(w, c.version);
  EXPECT_EQ(r.Decode(c.count), a);
  EXPECT_EQ(r.Decode(c.count), b);
  EXPECT_FALSE(r.reader->Corrupt());
}

// Counts 3 and 60 end within the opening stages of the windowed reader, the first five values and
// the first 64. Only arrays longer than 300 reach the loud runs.
INSTANTIATE_TEST_SUITE_P(
    Bands, LegacyBitReaderRoundTrip,
    ::testing::Values(BandCase{3800, 3, 100}, BandCase{3800, 60, 1000}, BandCase{3859, 2000, 30000},
                      BandCase{3320, 5000, 1 << 22}, BandCase{3860, 2000, 30000},
                      BandCase{3880, 4000, 1 << 22}, BandCase{3881, 3000, 1 << 24},
                      BandCase{3890, 1, 5}));

TEST(LegacyBitReaderCorrupt, EndlessZerosStopInsideTheBuffer) {
  for (int32_t version : {3800, 3860, 3890}) {
    BitWriter w;
    // No ending 1 is written, so a prefix search finds nothing to stop on in this data and has to
    // be ended by the reader's own limit.
    w.PutZeros(4000);
    Reader r(w, version);
    auto out = r.Decode(5000);
    EXPECT_TRUE(r.reader->Corrupt()) << version;
    EXPECT_LE(r.reader->BitIndex(), r.reader->BitCount());
  }
}

TEST(LegacyBitReaderCorrupt, EscapeCannotPushKPastItsTable) {
  BitWriter w;
  for (int i = 0; i < 40; ++i) {
    // Seven groups of sixteen zeros, each adding 4 to k as in the escape test, would take k from
    // 10 to 38, more bits than a 32-bit value holds.
    w.PutUnary(16 * 7);
    w.Put(0, 31);
  }
  Reader r(w, 3885);
  r.Decode(40);
  EXPECT_TRUE(r.reader->Corrupt());
  EXPECT_LE(r.reader->BitIndex(), r.reader->BitCount());
}

}  // namespace
}  // namespace ape
