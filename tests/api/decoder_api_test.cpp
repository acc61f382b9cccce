// The decoder through the public C API: what it delivers for current and
// legacy files by name, through seekable callbacks and as a stream read in
// order; exact seeking; one damage policy for every version; refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/api/api_test_support.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// Makes small files in memory, opens each by name, through seekable callbacks or as a forward-only
// stream, and compares what the decoder delivers with the PCM the file was made from. Most tests
// follow one path: make the file, damage or cut it if wanted, call Open, read or seek, check the
// reported state, close. Damage has to be done before Open, which copies the bytes. The source
// object and the temporary directory belong to the test and have to outlive the decoder, since it
// keeps reading from them.
enum class Via { File, Seekable, Stream };
const char* ViaName(Via via) { return via == Via::File ? "file" : via == Via::Seekable ? "seekable" : "stream"; }

// Opens `bytes` the way asked; the source (when any) lives in `source`.
ape_decoder* Open(Via via, const std::vector<uint8_t>& bytes, const TempDir& dir, MemorySource* source,
                  unsigned flags = 0, int* error = nullptr) {
  // By name, the bytes are written to in.ape in the test's directory and `source` is left
  // untouched. A second call with the same directory replaces that file.
  if (via == Via::File) {
    WriteFileBytes(dir.Path("in.ape"), bytes);
    return ape_decoder_open_file(dir.Path("in.ape").c_str(), flags, error);
  }
  source->bytes = bytes;
  source->position = 0;
  // With at most 1500 bytes a call, a 4096-block frame of incompressible audio could not arrive in
  // one piece, so the decoder has to gather its input over several reads.
  source->piece = via == Via::Stream ? 1500 : SIZE_MAX;  // short reads, as from a pipe
  // This table is a local and ends with the function. What the callbacks work on is `source`,
  // passed as their user pointer, which must stay in place until the decoder is closed.
  const ape_io io = via == Via::Stream ? MemorySource::Stream() : MemorySource::Seekable();
  return ape_decoder_open_io(&io, source, flags, error);
}

// Asks for the size with no buffer first, then fetches the bytes. A negative answer is a status:
// the buffer then stays empty, and the second call is expected to give the same status again.
std::vector<uint8_t> Trailer(ape_decoder* decoder) {
  const int64_t size = ape_decoder_wav_trailer(decoder, nullptr, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(size, 0)));
  EXPECT_EQ(size, ape_decoder_wav_trailer(decoder, bytes.data(), bytes.size()));
  return bytes;
}

// Works like Trailer but without its guard against a negative size, so it must be called only
// where a header can be had. The round trip asks for it for current files alone.
std::vector<uint8_t> Header(ape_decoder* decoder) {
  const int64_t size = ape_decoder_wav_header(decoder, nullptr, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  EXPECT_EQ(size, ape_decoder_wav_header(decoder, bytes.data(), bytes.size()));
  return bytes;
}

// Which fields count depends on `legacy`: bits and channels go into a current file, version and
// level into a legacy one. The others are just filled in and are not read.
struct RoundTrip {
  const char* name;
  bool legacy;
  int32_t bits, channels, version, level;
  Via via;
};

class DecoderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// The WAV file the stream came from, byte for byte: header, PCM in reads
// of an odd size, trailer; the header's values; the tag where there is one.
TEST_P(DecoderRoundTrip, RestoresTheWavFile) {
  const RoundTrip& c = GetParam();
  // The lengths are chosen to leave a short last frame. The current file has 5 * 4096 + 33 = 20513
  // blocks, so 5 full frames and a sixth of 33 blocks.
  const MadeFile made = c.legacy ? MakeLegacyFile(c.version, c.level, 3 * 9216 + 77)
                                 : MakeCurrentFile(c.bits, c.channels, 5 * 4096 + 33, 4096);
  TempDir dir;
  MemorySource source;
  int error = 1;
  ape_decoder* decoder = Open(c.via, made.bytes, dir, &source, 0, &error);
  ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
  EXPECT_EQ(APE_OK, error);

  ape_stream_info info;
  ASSERT_EQ(APE_OK, ape_decoder_get_info(decoder, &info));
  EXPECT_EQ(info.total_blocks * info.block_align, made.pcm.size());
  EXPECT_EQ(info.blocks_per_frame, static_cast<uint32_t>(made.blocksPerFrame));
  EXPECT_EQ(info.total_frames, static_cast<uint32_t>(made.frames));
  EXPECT_EQ(info.wav_trailer_bytes, made.trailer.size());
  EXPECT_EQ(info.audio_bytes, made.pcm.size());
  if (!c.legacy) {
    EXPECT_EQ(info.bits_per_sample, static_cast<unsigned>(c.bits));
    EXPECT_EQ(info.channels, static_cast<unsigned>(c.channels));
    EXPECT_EQ(info.wav_header_bytes, made.wavHeader.size());
    EXPECT_EQ(Header(decoder), made.wavHeader);
  } else {
    EXPECT_EQ(info.version, static_cast<unsigned>(c.version));
  }
  // A stream cannot tell its length, and 0 stands for that.
  EXPECT_EQ(info.file_bytes, c.via == Via::Stream ? 0u : made.bytes.size());

  // Has to run before the audio is read. For a stream the call must give APE_ERROR_STATE now, and
  // for the other two ways in it must not.
  EXPECT_EQ(APE_ERROR_STATE == ape_decoder_wav_trailer(decoder, nullptr, 0), c.via == Via::Stream)
      << "a stream has its trailer only after its audio";
  int64_t last = 0;
  // 1237 does not divide 4096, so reads straddle frame borders: the fourth one covers blocks 3711
  // to 4947 and crosses into frame 1. Comparing inside EXPECT_TRUE keeps a failure from printing
  // whole buffers.
  EXPECT_TRUE(ReadAll(decoder, 1237, &last) == made.pcm);
  // The last result of 0 tells a plain end from a negative status that stopped the reading.
  EXPECT_EQ(0, last);
  EXPECT_EQ(info.total_blocks, ape_decoder_tell(decoder));
  // Comes after ReadAll because a stream reaches these bytes only once its audio is used up.
  EXPECT_EQ(Trailer(decoder), made.trailer);
  EXPECT_EQ(0u, ape_decoder_failed_frames(decoder));
  ape_file_state state;
  ASSERT_EQ(APE_OK, ape_decoder_get_file_state(decoder, &state));
  EXPECT_EQ(0, state.truncated);
  EXPECT_EQ(0, state.wav_header_mismatch);
  EXPECT_EQ(info.total_blocks, state.readable_blocks);

  const ape_tag* tag = ape_decoder_tag(decoder);
  if (!c.legacy && c.via != Via::Stream) {
    ape_tag_item item;
    ASSERT_NE(tag, nullptr);
    ASSERT_EQ(APE_OK, ape_tag_find(tag, "title", &item));
    // The value comes with a size, so the text is built from both and does not count on a closing
    // zero.
    EXPECT_EQ(std::string("A tune"), std::string(static_cast<const char*>(item.value), item.value_size));
    EXPECT_EQ(0u, item.flags);
  } else if (c.via == Via::Stream) {
    EXPECT_EQ(0u, ape_tag_count(tag)) << "a stream does not see the tags at its end";
  }
  ape_decoder_close(decoder);
}

// The rows cover both formats on more than one way in, and for current files also 8-bit mono and
// 24-bit samples. The first field becomes the test's name, so it must be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Files, DecoderRoundTrip,
    ::testing::Values(RoundTrip{"s16_file", false, 16, 2, 3990, 2000, Via::File},
                      RoundTrip{"s16_seekable", false, 16, 2, 3990, 2000, Via::Seekable},
                      RoundTrip{"s16_stream", false, 16, 2, 3990, 2000, Via::Stream},
                      RoundTrip{"u8_mono_stream", false, 8, 1, 3990, 2000, Via::Stream},
                      RoundTrip{"s24_file", false, 24, 2, 3990, 2000, Via::File},
                      RoundTrip{"legacy3800_file", true, 16, 2, 3800, 2000, Via::File},
                      RoundTrip{"legacy3800_stream", true, 16, 2, 3800, 2000, Via::Stream},
                      RoundTrip{"legacy3600_seekable", true, 16, 2, 3600, 1000, Via::Seekable}),
    [](const ::testing::TestParamInfo<RoundTrip>& p) { return std::string(p.param.name); });

// A seek lands exactly on the block asked, in every version and from every
// place: mid-frame, on a frame's start, the last block, the end.
TEST(DecoderSeek, ExactToTheBlock) {
  for (bool legacy : {false, true}) {
    // Both files end in a few blocks past their round length; the current one has 24581 blocks, so
    // its last frame holds 5.
    const MadeFile made = legacy ? MakeLegacyFile(3800, 2000, 4 * 9216 + 5) : MakeCurrentFile(16, 2, 6 * 4096 + 5, 4096);
    TempDir dir;
    MemorySource source;
    ape_decoder* decoder = Open(Via::File, made.bytes, dir, &source);
    ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
    const uint64_t total = made.pcm.size() / made.blockAlign;
    const uint64_t frame = static_cast<uint64_t>(made.blocksPerFrame);
    std::vector<uint8_t> got(1000 * made.blockAlign);
    // The order jumps back and forth so that a seek cannot profit from the place the last read
    // left. In the current file the targets are 4113, 3, 12288, 24580, 4095, 0 and 9191.
    for (uint64_t at : {frame + 17, uint64_t{3}, 3 * frame, total - 1, frame - 1, uint64_t{0}, 2 * frame + 999}) {
      SCOPED_TRACE((legacy ? "legacy, block " : "current, block ") + std::to_string(at));
      ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, at));
      EXPECT_EQ(at, ape_decoder_tell(decoder));
      const int64_t n = ape_decoder_read(decoder, got.data(), 1000);
      // A read is short only at the end of the audio: at the last block, 24580 of 24581, it gives
      // 1. Starting at 4095 it crosses into the next frame after one block and must still give all
      // 1000.
      ASSERT_EQ(static_cast<int64_t>(std::min<uint64_t>(1000, total - at)), n);
      EXPECT_TRUE(std::equal(got.begin(), got.begin() + n * made.blockAlign, made.pcm.begin() + at * made.blockAlign));
    }
    // The position just past the last block is a valid target where reading gives 0, the plain
    // end; one further is refused.
    ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, total));
    EXPECT_EQ(0, ape_decoder_read(decoder, got.data(), 10));
    EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_decoder_seek(decoder, total + 1));
    ape_decoder_close(decoder);
  }
}

// A caller's source past 4 GiB: a small file followed by zeros up to
// `size` bytes (bytes after the audio), read and sought through the
// callbacks with 64-bit offsets.
struct ZeroTailSource {
  // The real file at the front. Bytes from its end up to `size` are made up on the fly, so
  // gigabytes of source cost no memory.
  std::vector<uint8_t> bytes;
  int64_t size = 0;
  int64_t position = 0;
  // Cuts the request to what is left. At or past `size` nothing is left, the inner maximum turns a
  // negative rest into 0, and the caller sees the end of the data.
  static int64_t Read(void* user, void* buffer, size_t n) {
    auto* s = static_cast<ZeroTailSource*>(user);
    const int64_t count = std::min<int64_t>(static_cast<int64_t>(n), std::max<int64_t>(s->size - s->position, 0));
    auto* out = static_cast<uint8_t*>(buffer);
    for (int64_t i = 0; i < count; ++i) {
      const int64_t at = s->position + i;
      out[i] = at < static_cast<int64_t>(s->bytes.size()) ? s->bytes[static_cast<size_t>(at)] : 0;
    }
    s->position += count;
    return count;
  }
  // Works out the target from the start, the present position or the end, all in 64 bits. A target
  // before the start is refused and leaves the position as it was; one past the end is taken, and
  // Read then gives 0.
  static int Seek(void* user, int64_t offset, int whence) {
    auto* s = static_cast<ZeroTailSource*>(user);
    const int64_t base = whence == APE_SEEK_CUR ? s->position : whence == APE_SEEK_END ? s->size : 0;
    if (base + offset < 0) return -1;
    s->position = base + offset;
    return 0;
  }
  static int64_t Tell(void* user) { return static_cast<ZeroTailSource*>(user)->position; }
  static int64_t Size(void* user) { return static_cast<ZeroTailSource*>(user)->size; }
};

TEST(DecoderLargeSource, CallbackSourcesPast4GiBAreAddressedWhole) {
  const MadeFile made = MakeCurrentFile(16, 2, 6 * 4096 + 5, 4096, false);
  // The real file's length, used below to build a size whose low 32 bits equal it.
  const int64_t own = static_cast<int64_t>(made.bytes.size());
  // 4 GiB and a little, and 8 GiB plus the file's own size (cut to 32
  // bits, exactly the real file).
  for (const int64_t size : {(int64_t{1} << 32) + 30000, (int64_t{1} << 33) + own}) {
    SCOPED_TRACE(size);
    ZeroTailSource source{made.bytes, size, 0};
    const ape_io io{ZeroTailSource::Read, ZeroTailSource::Seek, ZeroTailSource::Tell, ZeroTailSource::Size};
    int error = 1;
    ape_decoder* decoder = ape_decoder_open_io(&io, &source, 0, &error);
    ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
    ape_stream_info info;
    ASSERT_EQ(APE_OK, ape_decoder_get_info(decoder, &info));
    // The size must come back whole: 2^32 + 30000 cut to 32 bits would read as 30000.
    EXPECT_EQ(info.file_bytes, static_cast<uint64_t>(size));
    EXPECT_EQ(info.total_blocks * info.block_align, made.pcm.size());
    EXPECT_EQ(ReadAll(decoder, 1000), made.pcm);
    // Back into the middle of the last frame.
    const uint64_t at = 5 * 4096 + 3;
    // ReadAll left the decoder at the end, so this goes backwards. Block 20483 is the fourth of
    // frame 5, which starts at 20480.
    ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, at));
    std::vector<uint8_t> got(2 * 4);
    ASSERT_EQ(2, ape_decoder_read(decoder, got.data(), 2));
    // A block is 4 bytes here (two channels of 16 bits), so the PCM to compare with starts at byte
    // 81932.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), made.pcm.begin() + static_cast<long>(at * 4)));
    ape_decoder_close(decoder);
  }
}

// A stream goes forward only: a seek ahead skips, one back is refused and
// leaves the position.
TEST(DecoderSeek, StreamGoesForwardOnly) {
  const MadeFile made = MakeCurrentFile(16, 2, 6 * 4096 + 5, 4096);
  TempDir dir;
  MemorySource source;
  ape_decoder* decoder = Open(Via::Stream, made.bytes, dir, &source);
  ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
  std::vector<uint8_t> got(500 * 4);
  // Each target lies past the end of the read before it: reading 500 blocks from 100 ends at 600,
  // and the next seek goes to 700. A target reordered below that point would be refused.
  for (uint64_t at : {uint64_t{100}, uint64_t{700}, uint64_t{4096 * 3 + 11}, uint64_t{4096 * 5}}) {
    ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, at)) << ape_last_error_detail();
    ASSERT_EQ(500, ape_decoder_read(decoder, got.data(), 500));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), made.pcm.begin() + at * 4)) << "block " << at;
  }
  // Block 10 lies behind the position 20480 + 500 = 20980, which the refused call has to leave in
  // place.
  EXPECT_EQ(APE_ERROR_NOT_SEEKABLE, ape_decoder_seek(decoder, 10));
  EXPECT_EQ(4096u * 5 + 500, ape_decoder_tell(decoder));
  ape_decoder_close(decoder);
}

// The frames must be in rising order, as the reports are compared in that order. Frame 0 cannot be
// first in a case that is not a stream, because the test seeks to 10 blocks before the first one.
// The short last frame cannot be listed either, since a full length is expected of each failure.
struct Damage {
  const char* name;
  bool legacy;
  Via via;
  std::vector<int32_t> frames;
  unsigned threads;
};

class DecoderDamage : public ::testing::TestWithParam<Damage> {};

// A frame that fails is silence of its full length and is reported once,
// with its place, however often it is read; every other block is exact.
TEST_P(DecoderDamage, FailedFrameIsSilenceAndReportedOnce) {
  const Damage& c = GetParam();
  MadeFile made = c.legacy ? MakeLegacyFile(3800, 2000, 4 * 9216 + 100) : MakeCurrentFile(16, 2, 6 * 4096 + 100, 4096);
  for (int32_t frame : c.frames) DamageFrame(&made, frame);
  TempDir dir;
  MemorySource source;
  ape_decoder* decoder = Open(c.via, made.bytes, dir, &source);
  ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
  // Set before the first read, so that all of the audio is decoded with this number of threads.
  ASSERT_EQ(APE_OK, ape_decoder_set_threads(decoder, c.threads));
  const std::vector<uint8_t> pcm = ReadAll(decoder, 3000);
  std::vector<uint8_t> expected = made.pcm;
  const size_t frameBytes = static_cast<size_t>(made.blocksPerFrame) * made.blockAlign;
  for (int32_t frame : c.frames) {
    // Builds the expected output by blanking the damaged frames in the good PCM. In the current
    // file a frame is 4096 * 4 = 16384 bytes, so frame 2 covers bytes 32768 to 49151. Zero is
    // silence for 16-bit samples; 8-bit WAV has it at 128, so an 8-bit case would need another
    // fill.
    std::fill(expected.begin() + frame * frameBytes,
              expected.begin() + std::min(expected.size(), (frame + 1) * frameBytes), 0);
  }
  EXPECT_TRUE(pcm == expected);
  // The count is checked before the queue is emptied and again after the second pass, so it is a
  // total and not the number still waiting.
  EXPECT_EQ(c.frames.size(), ape_decoder_failed_frames(decoder));
  std::vector<int32_t> reported;
  ape_frame_failure failure;
  // Each call takes one failure off the queue and gives 1; the loop ends when none is left.
  while (ape_decoder_next_failure(decoder, &failure) == 1) {
    reported.push_back(static_cast<int32_t>(failure.frame));
    EXPECT_EQ(failure.first_block, static_cast<uint64_t>(failure.frame) * made.blocksPerFrame);
    EXPECT_EQ(failure.blocks, static_cast<uint32_t>(made.blocksPerFrame));
    EXPECT_EQ(APE_ERROR_FRAME, failure.reason);
    EXPECT_STRNE("", failure.text);
  }
  // Comparing the lists whole catches a missing, doubled or misplaced report. With several threads
  // the failures still have to come in frame order.
  EXPECT_EQ(reported, c.frames);
  // A stream cannot go back, so reading the damage a second time is tried for the other two ways
  // in only.
  if (c.via != Via::Stream) {
    // Read again from before the first damaged frame: nothing new to report.
    ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, static_cast<uint64_t>(c.frames[0]) * made.blocksPerFrame - 10));
    ReadAll(decoder, 3000);
    EXPECT_EQ(c.frames.size(), ape_decoder_failed_frames(decoder));
    EXPECT_EQ(0, ape_decoder_next_failure(decoder, &failure));
  }
  ape_decoder_close(decoder);
}

// The cases put failed frames side by side (2 and 3) and apart (1 and 4), the latter with 3
// threads.
INSTANTIATE_TEST_SUITE_P(
    Versions, DecoderDamage,
    ::testing::Values(Damage{"current", false, Via::File, {2, 3}, 1}, Damage{"current_threads", false, Via::File, {1, 4}, 3},
                      Damage{"current_stream", false, Via::Stream, {2}, 1}, Damage{"legacy", true, Via::File, {1, 2}, 1},
                      Damage{"legacy_seekable", true, Via::Seekable, {1}, 1},
                      Damage{"legacy_stream", true, Via::Stream, {2}, 1}),
    [](const ::testing::TestParamInfo<Damage>& p) { return std::string(p.param.name); });

// Strict decoding delivers the blocks before the first failed frame and
// stops there, in every version; a seek goes on.
TEST(DecoderDamage, StrictStopsAtTheFirstFailure) {
  for (bool legacy : {false, true}) {
    SCOPED_TRACE(legacy ? "legacy" : "current");
    MadeFile made = legacy ? MakeLegacyFile(3800, 2000, 4 * 9216 + 100) : MakeCurrentFile(16, 2, 6 * 4096 + 100, 4096);
    DamageFrame(&made, 2);
    TempDir dir;
    MemorySource source;
    ape_decoder* decoder = Open(Via::File, made.bytes, dir, &source, APE_OPEN_STRICT);
    ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
    int64_t last = 0;
    const std::vector<uint8_t> pcm = ReadAll(decoder, 1000, &last);
    // Frames 0 and 1 are good. For the current file that is 8192 blocks, which calls of 1000 reach
    // after 8 full reads and one of 192, so the read that runs into the failure must first hand
    // over the blocks before it.
    const size_t good = 2 * static_cast<size_t>(made.blocksPerFrame) * made.blockAlign;
    ASSERT_EQ(pcm.size(), good);
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.end(), made.pcm.begin()));
    EXPECT_EQ(APE_ERROR_FRAME, last);
    std::vector<uint8_t> buffer(100 * made.blockAlign);
    EXPECT_EQ(APE_ERROR_FRAME, ape_decoder_read(decoder, buffer.data(), 100)) << "it stays stopped";
    // Asking again at the stopped place must not count the same frame twice.
    EXPECT_EQ(1u, ape_decoder_failed_frames(decoder));
    // The start of frame 3 lies just past the damaged frame, and seeking there clears the stop.
    ASSERT_EQ(APE_OK, ape_decoder_seek(decoder, 3 * static_cast<uint64_t>(made.blocksPerFrame)));
    EXPECT_EQ(100, ape_decoder_read(decoder, buffer.data(), 100));
    ape_decoder_close(decoder);
  }
}

// Failures reach a callback instead of the queue when one is set.
TEST(DecoderDamage, CallbackHearsEachFailure) {
  MadeFile made = MakeLegacyFile(3800, 2000, 4 * 9216 + 100);
  DamageFrame(&made, 1);
  TempDir dir;
  MemorySource source;
  ape_decoder* decoder = Open(Via::File, made.bytes, dir, &source);
  ASSERT_NE(decoder, nullptr);
  // Must live as long as the decoder may call back, since its address is handed over as the user
  // pointer.
  std::vector<uint32_t> heard;
  // A lambda without captures converts to the plain function pointer a C interface takes, so the
  // list has to travel through `user`. It is set before reading, so that no failure goes to the
  // queue first.
  ape_decoder_set_failure_callback(
      decoder, [](void* user, const ape_frame_failure* f) { static_cast<std::vector<uint32_t>*>(user)->push_back(f->frame); },
      &heard);
  ReadAll(decoder, 4096);
  EXPECT_EQ(heard, std::vector<uint32_t>{1});
  ape_frame_failure failure;
  EXPECT_EQ(0, ape_decoder_next_failure(decoder, &failure));
  ape_decoder_close(decoder);
}

// A file cut inside its frames: every block is still delivered, the lost
// frames as silence reported as cut off, and the state tells what is missing.
TEST(DecoderDamage, CutFileIsReportedAndFilledWithSilence) {
  for (Via via : {Via::File, Via::Stream}) {
    SCOPED_TRACE(ViaName(via));
    MadeFile made = MakeCurrentFile(16, 2, 6 * 4096 + 100, 4096, false);
    // Halfway between the starts of frames 4 and 5, so frame 4 is begun but not complete and
    // counts as lost.
    const size_t cut = (made.frameOffsets[4] + made.frameOffsets[5]) / 2;
    // Taken before the resize below, as the number of missing bytes is worked out from it.
    const size_t whole = made.bytes.size();
    made.bytes.resize(cut);
    TempDir dir;
    MemorySource source;
    ape_decoder* decoder = Open(via, made.bytes, dir, &source);
    ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
    const std::vector<uint8_t> pcm = ReadAll(decoder, 4000);
    // The length promised by the header is delivered in full, although the file ends early.
    ASSERT_EQ(pcm.size(), made.pcm.size());
    const size_t frameBytes = 4096 * 4;
    // Four frames of 16384 bytes, 65536 in all, are exact; from there on the output is zeros,
    // including frames 5 and 6, of which no byte is left.
    EXPECT_TRUE(std::equal(pcm.begin(), pcm.begin() + 4 * frameBytes, made.pcm.begin()));
    EXPECT_TRUE(std::all_of(pcm.begin() + 4 * frameBytes, pcm.end(), [](uint8_t b) { return b == 0; }));
    ape_file_state state;
    ASSERT_EQ(APE_OK, ape_decoder_get_file_state(decoder, &state));
    EXPECT_EQ(1, state.truncated);
    EXPECT_EQ(whole - cut, state.missing_bytes) << "the frames and the trailer after them";
    EXPECT_EQ(4u, state.first_lost_frame);
    EXPECT_EQ(4u * 4096, state.readable_blocks);
    ape_frame_failure failure;
    // Reading the queue once checks the first lost frame. Its reason is APE_ERROR_TRUNCATED, not
    // the APE_ERROR_FRAME of a damaged one.
    ASSERT_EQ(1, ape_decoder_next_failure(decoder, &failure));
    EXPECT_EQ(4u, failure.frame);
    EXPECT_EQ(APE_ERROR_TRUNCATED, failure.reason);
    ape_decoder_close(decoder);
  }
}

// What cannot be opened is refused with the status and a detail naming the
// file and the reason.
TEST(DecoderRefusal, StatusAndDetail) {
  TempDir dir;
  MadeFile made = MakeCurrentFile(16, 2, 4096, 4096, false);
  std::vector<uint8_t> level = made.bytes;
  // The level is stored low byte first at offset 52: 70 17 reads as 0x1770, which is 6000.
  level[52] = 0x70;  // compression level 6000
  level[53] = 0x17;
  std::vector<uint8_t> header = made.bytes;
  // Leaves 8 bytes from the level field on, so the file starts like a real one but ends inside its
  // header.
  header.resize(60);
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int status;
    const char* detail;
  } cases[] = {
      {"text.ape", std::vector<uint8_t>(2000, 'x'), APE_ERROR_NOT_APE, "text.ape: not an APE file"},
      {"level.ape", level, APE_ERROR_UNSUPPORTED, "level.ape: cannot decode: compression level 6000"},
      {"short.ape", header, APE_ERROR_TRUNCATED, "short.ape: truncated APE file"},
  };
  for (const Case& c : cases) {
    WriteFileBytes(dir.Path(c.name), c.bytes);
    int error = 0;
    EXPECT_EQ(nullptr, ape_decoder_open_file(dir.Path(c.name).c_str(), 0, &error)) << c.name;
    EXPECT_EQ(c.status, error) << c.name;
    const std::string detail = ape_last_error_detail();
    // Searches inside the detail instead of comparing its start, because the directory comes
    // before the file's name.
    EXPECT_NE(std::string::npos, detail.find(c.detail)) << detail;
  }
  int error = 0;
  EXPECT_EQ(nullptr, ape_decoder_open_file(dir.Path("missing.ape").c_str(), 0, &error));
  EXPECT_EQ(APE_ERROR_OPEN, error);
  EXPECT_NE(std::string::npos, std::string(ape_last_error_detail()).find("missing.ape: cannot open: "));
  // A directory exists but is no file to read, and is refused with the same status as a missing
  // one.
  EXPECT_EQ(nullptr, ape_decoder_open_file(dir.path().c_str(), 0, &error));
  EXPECT_EQ(APE_ERROR_OPEN, error);
  EXPECT_EQ(nullptr, ape_decoder_open_file(nullptr, 0, &error));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, error);
  // No file x was written, yet the status is about the argument: unknown flag bits are refused
  // before the file is opened.
  EXPECT_EQ(nullptr, ape_decoder_open_file(dir.Path("x").c_str(), 1u << 20, &error));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, error);

  // Nothing at all, as a stream and seekable.
  for (const ape_io& io : {MemorySource::Stream(), MemorySource::Seekable()}) {
    // A fresh source holds no bytes, so the first read already meets the end. That counts as not
    // being an APE file, not as a truncated one.
    MemorySource empty;
    EXPECT_EQ(nullptr, ape_decoder_open_io(&io, &empty, 0, &error));
    EXPECT_EQ(APE_ERROR_NOT_APE, error) << ape_last_error_detail();
  }

  // A source whose reads fail.
  MemorySource failing;
  failing.failReads = true;
  const ape_io stream = MemorySource::Stream();
  EXPECT_EQ(nullptr, ape_decoder_open_io(&stream, &failing, 0, &error));
  // A failing read keeps its own status and is not mistaken for an empty or foreign file.
  EXPECT_EQ(APE_ERROR_READ, error);
}

TEST(DecoderRefusal, EveryStatusHasItsOwnText) {
  std::vector<std::string> texts;
  // Walks the codes downwards one by one, which needs them to be consecutive with
  // APE_ERROR_BAD_CUESHEET as the lowest. A status added below it needs a new bound here.
  for (int code = APE_OK; code >= APE_ERROR_BAD_CUESHEET; --code) texts.push_back(ape_strerror(code));
  std::vector<std::string> sorted = texts;
  // std::unique finds equal neighbours only, so the texts are sorted first; it returns the end
  // when no two are the same.
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted.end(), std::unique(sorted.begin(), sorted.end()));
  EXPECT_STREQ("unknown status", ape_strerror(12345));
  // The version is written out here, so it has to change together with the library's.
  EXPECT_STREQ("1.0.0", ape_version());
}

// The levels' names, and none for a value that is no level.
TEST(DecoderInfo, CompressionLevelNames) {
  // Besides the five levels this tries 0, a value between two levels, the next step above the
  // highest and the largest 32-bit number, all of which must have no name.
  const struct {
    unsigned level;
    const char* name;
  } cases[] = {{1000, "fast"}, {2000, "normal"}, {3000, "high"}, {4000, "extra high"}, {5000, "insane"},
               {0, nullptr},     {1500, nullptr},   {6000, nullptr}, {4294967295u, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.level);
    const char* name = ape_compression_level_name(c.level);
    // A value without a name gives a null pointer, not an empty text, so a caller has to check
    // before printing it.
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr);
    } else {
      EXPECT_STREQ(name, c.name);
    }
  }
}

}  // namespace
}  // namespace ape::test
