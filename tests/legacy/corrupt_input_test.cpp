// Damaged legacy files: every decoding path stays inside its arrays and
// ends, whatever the bytes say. (Run under the sanitizers to mean much.)
#include <gtest/gtest.h>

#include <ostream>

#include <random>
#include <vector>

#include "ape/common/decompressor.h"
#include "legacy_file_writer.h"
#include "open_file.h"
#include "test_signals.h"

namespace ape {
namespace {

// Feeds damaged files to the legacy decoders to see that they decode or fail without leaving their
// buffers. Each parameter set builds one intact file; twelve trials then damage a fresh copy, open
// it, decode in rounds, seek and read once more. A refusal to open is as good an outcome as
// decoding, so hardly any result is compared.
struct CorruptCase {
  int32_t version, level, channels;
  bool crc;
};
void PrintTo(const CorruptCase& c, std::ostream* os) {
  *os << "v" << c.version << " level " << c.level << " " << c.channels << "ch" << (c.crc ? " crc" : " sum");
}

class LegacyCorruptInput : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(LegacyCorruptInput, DecodesOrFailsWithinBounds) {
  const CorruptCase c = GetParam();
  legacy_test::LegacyFileOptions opts;
  opts.version = c.version;
  opts.level = c.level;
  opts.channels = c.channels;
  opts.crc = c.crc;
  const int32_t bpf = legacy_test::BlocksPerFrameFor(c.version, c.level);
  // At 9216 blocks per frame this gives 9916 blocks, a full frame and a last one of 700, so
  // decoding also crosses a frame edge.
  opts.samples = legacy_test::Synthetic(bpf == 9216 ? 9216 + 700 : 900, c.channels, 16, 7);
  const legacy_test::LegacyFile f = legacy_test::BuildLegacyFile(opts);
  // One generator serves all the trials. A trial that leaves early skips the draw for its seek, so
  // a change in which files are refused also changes the damage done in later trials.
  std::mt19937 rng(static_cast<uint32_t>(c.version * 7 + c.level));
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<uint8_t> bytes = f.bytes;
    const int flips = 1 + trial % 4;
    for (int i = 0; i < flips; ++i) {
      // Mostly frame data, sometimes the header and seek tables.
      const size_t at = trial % 3 == 0 ? rng() % f.frameOffsets[0] : f.frameOffsets[0] + rng() % (bytes.size() - f.frameOffsets[0]);
      // Odd trials store a random byte, even ones flip a single bit. Trials 0, 3, 6 and 9 hit the
      // bytes before the first frame.
      bytes[at] = static_cast<uint8_t>(trial % 2 ? rng() : bytes[at] ^ (1u << (rng() % 8)));
    }
    if (trial == 11) bytes.resize(f.frameOffsets[0] + (bytes.size() - f.frameOffsets[0]) / 3);  // cut short
    legacy_test::Opened o = legacy_test::OpenBytes(bytes);
    if (o.decoder == nullptr) continue;
    const auto align = static_cast<int32_t>(o.decoder->GetInfo(InfoId::BlockAlign));
    // A damaged header can report another block size, and the buffers below are sized from it.
    if (align <= 0 || align > 16) continue;
    int32_t status = 0;
    // Keep going past failed frames, as a player would, a bounded number of times.
    size_t total = 0;
    for (int round = 0; round < 8; ++round) {
      total += legacy_test::DecodeAll(*o.decoder, align, 3000, &status).size();
      if (status == 0) break;
    }
    // The target may lie past the end and -1 lies before the start. The results are ignored, since
    // a seek into a damaged frame may fail.
    o.decoder->Seek(static_cast<int32_t>(rng() % 20000));
    o.decoder->Seek(-1);
    std::vector<uint8_t> buffer(static_cast<size_t>(align) * 100);
    int32_t got = 0;
    o.decoder->GetData(buffer.data(), 100, &got);
    EXPECT_LE(got, 100);
  }
}

INSTANTIATE_TEST_SUITE_P(Bands, LegacyCorruptInput,
                         ::testing::Values(CorruptCase{3300, 4000, 2, false}, CorruptCase{3500, 4000, 1, true},
                                           CorruptCase{3650, 4000, 2, true}, CorruptCase{3750, 4000, 2, false},
                                           CorruptCase{3800, 3000, 2, true}, CorruptCase{3830, 4000, 2, true},
                                           CorruptCase{3850, 1000, 1, false}, CorruptCase{3870, 2000, 2, true},
                                           CorruptCase{3885, 3000, 2, true}, CorruptCase{3915, 4000, 2, true}));

}  // namespace
}  // namespace ape
