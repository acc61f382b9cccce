// The stored WAV header against the APE header: each field that disagrees
// is named with both values; sizes left open by their writer, and an
// incomplete last block kept in the terminating data, agree.
#include "ape/container/wav_header_check.h"

#include <gtest/gtest.h>

#include "ape/container/ape_header_reader.h"
#include "ape/container/memory_file_io.h"
#include "tests/container/ape_fixture.h"

namespace {

using fixture::Bytes;

// A 3990 file of 16-bit stereo at 44,100 Hz, one frame of 1000 blocks (4000
// PCM bytes), with `header` stored and `terminating` bytes after the frame.
std::vector<std::string> Check(const Bytes& header, uint32_t terminating = 0) {
  fixture::CurrentLayout layout;
  layout.totalFrames = 1;
  layout.finalFrameBlocks = 1000;
  layout.seekTable = {0};
  layout.wavHeader = header;
  layout.wavTerminatingBytes = terminating;
  // Must equal the number of 0x11 bytes appended below. They are filler, not a coded frame: only
  // the headers are examined here.
  layout.frameDataBytes = 100;
  Bytes bytes = fixture::Concat({layout.Build(), fixture::Repeat(0x11, 100), fixture::Repeat(0, terminating)});
  ape::MemoryFileIo io(bytes);
  ape::ApeFileInfo info;
  // EXPECT, since ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(ape::ApeHeaderReader(&io).Analyze(&info), 0);
  std::vector<std::string> texts;
  // The order of the messages is kept, so a case with two of them must list them in the order the
  // check gives.
  for (const auto& m : ape::CheckStoredWavHeader(info)) texts.push_back(m.text);
  return texts;
}

// Works on its own copy, so good stays intact between cases, and overwrites without growing. The
// patched range must lie inside bytes, as the index is not checked.
Bytes With(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes[at++] = v;
  return bytes;
}

TEST(StoredWavHeaderCheck, NamesEveryFieldThatDisagrees) {
  const Bytes good = fixture::WavHeader(4000);
  // Puts a LIST chunk of 3 bytes and a pad byte between the fmt chunk, which ends at 12 + 24 = 36,
  // and the data header, which moves to 48.
  Bytes withList = fixture::Concat({Bytes(good.begin(), good.begin() + 36), {'L', 'I', 'S', 'T', 3, 0, 0, 0, 1, 2, 3, 0},
                                    Bytes(good.begin() + 36, good.end())});
  struct Case {
    const char* label;
    Bytes header;
    uint32_t terminating;
    std::vector<std::string> found;
  };
  // The patched offsets are those of the plain 44-byte header: channels at 22, sample rate at 24,
  // block align at 32, bits at 34, data id at 36 and data size at 40. The size 4000 is stored as
  // A0 0F, so A4 at 40 gives 4004 and 23 at 41 gives 0x23A0 = 9120. A size of 4003 agrees only
  // when 3 terminating bytes supply the rest.
  const Case cases[] = {
      {"agrees", good, 0, {}},
      {"odd_chunk_before_the_data", withList, 0, {}},
      {"open_size_zero", With(good, 40, {0, 0, 0, 0}), 0, {}},
      {"open_size_all_ones", With(good, 40, {0xFF, 0xFF, 0xFF, 0xFF}), 0, {}},
      {"incomplete_block_in_the_terminating_data", fixture::WavHeader(4003), 3, {}},
      {"sample_rate", With(good, 24, {0x45}), 0, {"sample rate 44101 Hz in the stored WAV header, 44100 Hz in the APE header"}},
      {"channels_and_block_align", With(With(good, 22, {1}), 32, {2}), 0,
       {"channels 1 in the stored WAV header, 2 in the APE header",
        "block align 2 bytes in the stored WAV header, 4 bytes in the APE header"}},
      {"bits", With(good, 34, {24}), 0, {"bits per sample 24 in the stored WAV header, 16 in the APE header"}},
      {"data_length", With(good, 40, {0xA4}), 0,
       {"data length 4004 bytes in the stored WAV header, 4000 bytes in the APE header"}},
      {"data_length_without_the_bytes_after", With(good, 40, {0xA3}), 0,
       {"data length 4003 bytes in the stored WAV header, 4000 bytes in the APE header"}},
      // A source cut short: its RIFF size counts the data it declares.
      {"source_cut_short", fixture::WavHeader(9000), 0, {}},
      {"damaged_size_longer_than_the_file", With(good, 41, {0x23}), 0,
       {"data length 9120 bytes in the stored WAV header, 4000 bytes in the APE header"}},
      {"not_riff", With(good, 0, {'R', 'I', 'F', 'X'}), 0, {"the stored WAV header is not a RIFF WAVE, RF64 or Wave64 header"}},
      {"no_fmt_chunk", With(good, 12, {'f', 'm', 't', 'X'}), 0, {"the stored WAV header has no fmt chunk"}},
      {"no_data_chunk", With(good, 36, {'d', 'a', 't', 'X'}), 0, {"the stored WAV header has no data chunk"}},
  };
  // EXPECT lets the later cases run after a failure; the label tells which one failed.
  for (const Case& c : cases) EXPECT_EQ(Check(c.header, c.terminating), c.found) << c.label;
}

TEST(StoredWavHeaderCheck, NothingToCompareWithoutAStoredHeader) {
  const Bytes legacy = fixture::SampleLegacy().bytes;  // CreateWavHeader
  ape::MemoryFileIo io(legacy);
  ape::ApeFileInfo info;
  ASSERT_EQ(ape::ApeHeaderReader(&io).Analyze(&info), 0);
  EXPECT_TRUE(ape::CheckStoredWavHeader(info).empty());
}

}  // namespace
