#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ape/common/overflow_models.h"
#include "ape/common/range_bit_reader.h"
#include "ape/container/memory_file_io.h"
#include "stream_builder.h"

namespace ape {
namespace {

// While the range is a power of two 2^R, the decoder's code value is the
// next R bits of the segment (after its dummy byte), so DecodeBits reads raw
// fields and a 1-wide overflow symbol is a 16-bit field equal to T[symbol].
// This writer lays out such fields and follows R as the decoder moves it, so
// it knows where a segment ends and what follows starts.
class RegimeWriter {
 public:
  void Begin() {
    start_ = bits_;
    Put(0, 8);  // dummy
    r_ = 7;     // the first code byte holds 7 bits of the code value
    consumed_ = 8;
  }
  // A field read by DecodeBits(n) (or the 16 bits of DecodeScaled(16)).
  void Field(uint32_t value, int n) {
    while (r_ <= 23) {
      r_ += 8;
      consumed_ += 8;
    }
    Put(value, n);
    r_ -= n;
  }
  // A 1-wide overflow symbol (>= 21 in the 3900 model, >= 18 in 3990).
  void Symbol(const uint32_t* model, int symbol) { Field(model[symbol], 16); }
  // Pads the segment to where EndFrame leaves the bit index.
  void End(int32_t version) {
    while (r_ <= 23) {
      r_ += 8;
      consumed_ += 8;
    }
    const size_t end = start_ + 8 + consumed_ - (version <= 3950 ? 16 : 0);
    while (bits_ < end) Put(0, 1);
  }
  void Word(uint32_t value) { Put(value, 32); }
  size_t Bits() const { return bits_; }
  std::vector<uint8_t> File(int padBytes = 64) const {
    test::BitWriter copy = w_;
    copy.Zeros(padBytes);
    return copy.FileBytes();
  }

 private:
  void Put(uint32_t value, int n) {
    w_.Bits(value, n);
    bits_ += static_cast<size_t>(n);
  }

  test::BitWriter w_;
  size_t bits_ = 0;
  size_t start_ = 0;
  int r_ = 0;
  size_t consumed_ = 0;
};

struct Reader {
  explicit Reader(std::vector<uint8_t> bytes, int32_t version, int32_t bufferBytes = 16384)
      : io(std::move(bytes)) {
    EXPECT_EQ(reader.Init(&io, bufferBytes, version), 0);
    EXPECT_EQ(reader.LoadAt(0, 0), 0);
  }
  MemoryFileIo io;
  RangeBitReader reader;
};

int32_t Fold(uint32_t v) {
  return (v & 1) ? static_cast<int32_t>(v >> 1) + 1 : -static_cast<int32_t>(v >> 1);
}

TEST(RangeBitReader, DecodeBitsReadsRawFieldsAfterTheDummyByte) {
  test::BitWriter w;
  w.Byte(0xEE);  // dummy, skipped
  w.Bits(0xBEEF, 16);
  w.Bits(0x15, 5);
  w.Bits(0xABCDE, 20);
  w.Zeros(32);
  Reader r(w.FileBytes(), 3990);
  r.reader.BeginFrame();
  EXPECT_EQ(r.reader.DecodeBits(16), 0xBEEFu);
  EXPECT_EQ(r.reader.DecodeBits(5), 0x15u);
  EXPECT_EQ(r.reader.DecodeBits(20), 0xABCDEu);
  EXPECT_EQ(r.reader.DecodeBits(0), 0u);
}

// Escape (symbol 63) in the k-based band: a 5-bit width b, then the base.
// From 3910 a base wider than 16 bits comes as the low 16 bits, then the rest.
TEST(RangeBitReader, EscapeBaseSplitByVersion) {
  struct Case {
    int32_t version;
    uint32_t width;
    uint32_t field;
    uint32_t expected;
  } cases[] = {
      {3909, 20, 0xABCDE, 0xABCDE},
      {3910, 20, 0xABCDE, (0xABCDE >> 4) | ((0xABCDE & 0xF) << 16)},
      {3989, 20, 0xABCDE, (0xABCDE >> 4) | ((0xABCDE & 0xF) << 16)},
      {3909, 16, 0xBEEF, 0xBEEF},
      {3910, 16, 0xBEEF, 0xBEEF},
      {3950, 3, 5, 5},
  };
  for (const Case& c : cases) {
    RegimeWriter w;
    w.Begin();
    w.Symbol(OverflowModel3900, kOverflowEscape);
    w.Field(c.width, 5);
    if (c.version >= 3910 && c.width > 16) {
      w.Field(c.field >> (c.width - 16), 16);
      w.Field(c.field & ((1u << (c.width - 16)) - 1), static_cast<int>(c.width - 16));
    } else {
      w.Field(c.field, static_cast<int>(c.width));
    }
    Reader r(w.File(), c.version);
    r.reader.BeginFrame();
    ResidualState state;
    EXPECT_EQ(r.reader.DecodeResidual(&state), Fold(c.expected)) << c.version << " " << c.width;
  }
}

TEST(RangeBitReader, ValuesFoldToSignedResiduals) {
  const int32_t expected[] = {0, 1, -1, 2, -2, 3, -3, 4};
  for (uint32_t v = 0; v < 8; ++v) {
    RegimeWriter w;
    w.Begin();
    w.Symbol(OverflowModel3900, kOverflowEscape);
    w.Field(3, 5);
    w.Field(v, 3);
    Reader r(w.File(), 3930);
    r.reader.BeginFrame();
    ResidualState state;
    EXPECT_EQ(r.reader.DecodeResidual(&state), expected[v]) << v;
  }
}

// From 3990 the escape carries the overflow count itself, high half first.
TEST(RangeBitReader, EscapeFrom3990ReadsTheHighHalfFirst) {
  RegimeWriter w;
  w.Begin();
  w.Symbol(OverflowModel3990, kOverflowEscape);
  w.Field(0x0001, 16);
  w.Field(0x0002, 16);
  w.Field(5, 9);  // base under pivot 16384 >> 5 = 512
  Reader r(w.File(), 3990);
  r.reader.BeginFrame();
  ResidualState state;
  const uint32_t v = 5 + 0x00010002u * 512;
  EXPECT_EQ(r.reader.DecodeResidual(&state), Fold(v));
}

// Pivot 131071 takes the two-division path with pivotA = 65536 and split 2,
// so its base is a raw 17-bit field.
TEST(RangeBitReader, LargePivotDividesTwice) {
  RegimeWriter w;
  w.Begin();
  w.Symbol(OverflowModel3990, 20);
  w.Field(0x1ABCD >> 1, 16);
  w.Field(0x1ABCD & 1, 1);
  Reader r(w.File(), 3990);
  r.reader.BeginFrame();
  ResidualState state{10, 131071u * 32};
  EXPECT_EQ(r.reader.DecodeResidual(&state), Fold(0x1ABCD + 20u * 131071u));
}

// The same bytes decoded with pivots 65535 and 65536 (sums 2097151 and
// 2097152): one division by 65535, or two divisions (by 32769, then by 2).
// The values were worked out by hand from the range arithmetic.
TEST(RangeBitReader, PivotPathSwitchesAt65536) {
  test::BitWriter w;
  w.Byte(0);
  w.Bits(19000, 16);  // inside symbol 0
  w.Bits(0x9C3A5E17, 32);
  w.Zeros(32);
  struct Case {
    uint32_t sum;
    int32_t residual;
  } cases[] = {{2097151, 31802}, {2097152, -31803}};
  for (const Case& c : cases) {
    Reader r(w.FileBytes(), 3990);
    r.reader.BeginFrame();
    ResidualState state{10, c.sum};
    EXPECT_EQ(r.reader.DecodeResidual(&state), c.residual) << c.sum;
  }
}

TEST(RangeBitReader, ResetStateAndFirstPivot) {
  RangeBitReader reader;
  ResidualState state{3, 99};
  reader.ResetState(&state);
  EXPECT_EQ(state.k, 10u);
  EXPECT_EQ(state.sum, 16384u);
}

// On all-zero data every value is 0, so the sum only decays: k must step
// down one at a time and stop at 0.
TEST(RangeBitReader, KFallsByOneAndStopsAtZero) {
  for (int32_t version : {3930, 3990}) {
    test::BitWriter w;
    w.Zeros(16384);
    Reader r(w.FileBytes(), version);
    r.reader.BeginFrame();
    ResidualState state;
    uint32_t sum = state.sum;
    for (int i = 0; i < 3000; ++i) {
      const uint32_t before = state.k;
      ASSERT_EQ(r.reader.DecodeResidual(&state), 0);
      sum = sum - ((sum + 16) >> 5);
      ASSERT_EQ(state.sum, sum);
      ASSERT_TRUE(state.k == before || state.k + 1 == before) << i;
      if (state.k + 1 == before) {
        ASSERT_LT(state.sum, KBoundaries[before]);
      }
    }
    EXPECT_EQ(state.k, 0u) << version;
    EXPECT_FALSE(r.reader.Corrupt());
  }
}

TEST(RangeBitReader, KRisesByOneEvenForAHugeValue) {
  RegimeWriter w;
  w.Begin();
  w.Symbol(OverflowModel3900, kOverflowEscape);
  w.Field(20, 5);
  w.Field(0xABCDE >> 4, 16);
  w.Field(0xE, 4);
  Reader r(w.File(), 3930);
  r.reader.BeginFrame();
  ResidualState state;
  r.reader.DecodeResidual(&state);
  EXPECT_EQ(state.k, 11u);
  EXPECT_GE(state.sum, KBoundaries[13]);  // far past the next boundary
}

TEST(RangeBitReader, EndFrameStepsBackTwoBytesUpTo3950) {
  struct Case {
    int32_t version;
    uint32_t bitIndex;
  } cases[] = {{3930, 24}, {3950, 24}, {3951, 40}, {3990, 40}};
  for (const Case& c : cases) {
    test::BitWriter w;
    w.Zeros(64);
    Reader r(w.FileBytes(), c.version);
    r.reader.BeginFrame();  // reads 2 bytes, range 128
    r.reader.EndFrame();    // passes 3 more bytes without reading them
    EXPECT_EQ(r.reader.BitIndex(), c.bitIndex) << c.version;
  }
}

TEST(RangeBitReader, DecodeRawReadsAWordOnlyForMethodZero) {
  test::BitWriter w;
  w.Word(0xDEADBEEF);
  w.Word(0x01234567);
  Reader r(w.FileBytes(), 3990);
  EXPECT_EQ(r.reader.DecodeRaw(1, 0, 0), 0u);
  EXPECT_EQ(r.reader.DecodeRaw(2, 0, 0), 0u);
  EXPECT_EQ(r.reader.BitIndex(), 0u);
  EXPECT_EQ(r.reader.DecodeRaw(0, 0, 0), 0xDEADBEEFu);
  EXPECT_EQ(r.reader.DecodeRaw(0, 0, 0), 0x01234567u);
}

// Frames back to back: a raw header word, a segment of escape-coded
// residuals, the next header where EndFrame left off. Small buffers force
// refills everywhere, also between a segment's last byte and the two-byte
// step back of versions up to 3950.
TEST(RangeBitReader, SegmentsDecodeTheSameWhateverTheBufferSize) {
  for (int32_t version : {3909, 3930, 3950, 3980}) {
    std::mt19937 random(static_cast<uint32_t>(version));
    RegimeWriter w;
    std::vector<std::vector<int32_t>> expected;
    for (int frame = 0; frame < 40; ++frame) {
      w.Word(0xC0DE0000u + static_cast<uint32_t>(frame));
      w.Begin();
      std::vector<int32_t> values;
      const int count = static_cast<int>(random() % 40);
      for (int i = 0; i < count; ++i) {
        const uint32_t width = random() % 25;
        const uint32_t field = width == 0 ? 0 : random() & ((1u << width) - 1);
        w.Symbol(OverflowModel3900, kOverflowEscape);
        w.Field(width, 5);
        if (version >= 3910 && width > 16) {
          w.Field(field & 0xFFFF, 16);
          w.Field(field >> 16, static_cast<int>(width - 16));
        } else {
          w.Field(field, static_cast<int>(width));
        }
        values.push_back(Fold(field));
      }
      w.End(version);
      expected.push_back(values);
    }
    const std::vector<uint8_t> file = w.File();
    for (int32_t buffer : {16384, 64, 68, 100}) {
      Reader r(file, version, buffer);
      for (size_t frame = 0; frame < expected.size(); ++frame) {
        ASSERT_EQ(r.reader.DecodeRaw(0, 0, 0), 0xC0DE0000u + frame) << version << "/" << buffer;
        ResidualState state;
        r.reader.ResetState(&state);
        r.reader.BeginFrame();
        for (int32_t value : expected[frame]) ASSERT_EQ(r.reader.DecodeResidual(&state), value);
        r.reader.EndFrame();
      }
      EXPECT_FALSE(r.reader.Corrupt());
    }
  }
}

TEST(RangeBitReader, DecodeArrayIsASelfContainedSegment) {
  RegimeWriter w;
  const int32_t version = 3920;
  for (int segment = 0; segment < 2; ++segment) {
    w.Begin();
    for (uint32_t v : {5u, 6u, 7u}) {
      w.Symbol(OverflowModel3900, kOverflowEscape);
      w.Field(4, 5);
      w.Field(v + static_cast<uint32_t>(segment), 4);
    }
    w.End(version);
  }
  w.Word(0x600DF00D);
  Reader r(w.File(), version);
  int32_t out[3];
  r.reader.DecodeArray(out, 3, 0);
  EXPECT_EQ(out[0], Fold(5));
  EXPECT_EQ(out[2], Fold(7));
  r.reader.DecodeArray(out, 3, 0);
  EXPECT_EQ(out[0], Fold(6));
  EXPECT_EQ(out[2], Fold(8));
  EXPECT_EQ(r.reader.DecodeRaw(0, 0, 0), 0x600DF00Du);
}

// A 31-bit base before 3910 divides the range down to 0: corrupt data must
// flag the frame and never trap or hang.
TEST(RangeBitReader, ZeroDivisorIsFlaggedNotFatal) {
  RegimeWriter w;
  w.Begin();
  w.Symbol(OverflowModel3900, kOverflowEscape);
  w.Field(31, 5);
  w.Field(0x7FFFFFFF, 31);
  Reader r(w.File(256), 3905);
  r.reader.BeginFrame();
  ResidualState state;
  r.reader.DecodeResidual(&state);
  EXPECT_TRUE(r.reader.Corrupt());
  for (int i = 0; i < 1000; ++i) r.reader.DecodeResidual(&state);
  r.reader.EndFrame();
  EXPECT_LE(r.reader.BitIndex(), r.reader.BitCount());
}

TEST(RangeBitReader, CorruptDataNeverLeavesTheBuffer) {
  std::mt19937 random(7);
  for (int32_t version : {3905, 3930, 3950, 3990}) {
    std::vector<uint8_t> noise(4096);
    for (uint8_t& b : noise) b = static_cast<uint8_t>(random());
    MemoryFileIo io(noise);
    RangeBitReader reader;
    ASSERT_EQ(reader.Init(&io, 256, version), 0);
    ASSERT_EQ(reader.LoadAt(0, 0), 0);
    for (int frame = 0; frame < 20; ++frame) {
      reader.DecodeRaw(0, 0, 0);
      ResidualState state;
      reader.ResetState(&state);
      reader.BeginFrame();
      for (int i = 0; i < 200; ++i) reader.DecodeResidual(&state);
      reader.EndFrame();
      ASSERT_LE(reader.BitIndex(), reader.BitCount());
    }
  }
}

}  // namespace
}  // namespace ape
