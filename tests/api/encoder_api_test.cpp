// The encoder through the public C API: what it writes decodes back to the
// WAV file and the tag it was given; outputs follow the output layer's
// rules (nothing replaced unless asked, nothing left by an abort).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/api/api_test_support.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {

// Takes generated audio through the public encoder calls and compares what comes out byte for
// byte. EncodeInto leads one Input through the order the encoder accepts: threads and WAV header,
// audio in pieces, trailer and tag items, then finish. The first test does this twice with the
// same Input, once into a file that the decoder reads back and once into a vector filled by
// WriteToVector, so the two results can be compared. The second test covers the refusals: an
// existing output, an abort, formats that cannot be encoded and more audio than announced.
int WriteToVector(void* user, const void* data, size_t size) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return 0;
}

// The 221235 blocks are no multiple of the 10000 that EncodeInto writes at a time, so each run
// also ends with a short piece.
struct Input {
  std::vector<uint8_t> pcm = MakePcm(Signal::Music, 16, 2, 3 * 73728 + 51);
  std::vector<uint8_t> header = MakeCurrentFile(16, 2, 10, 4096).wavHeader;  // a 46-byte header
  // A complete RIFF chunk of 10 bytes: a four-letter name, the little-endian length 2, and two
  // bytes of content.
  std::vector<uint8_t> trailer = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'a', 'b'};
};

// Encodes `in` in pieces into `encoder` and finishes it.
int EncodeInto(ape_encoder* encoder, const Input& in, unsigned threads = 1) {
  EXPECT_EQ(APE_OK, ape_encoder_set_threads(encoder, threads));
  EXPECT_EQ(APE_OK, ape_encoder_set_wav_header(encoder, in.header.data(), in.header.size()));
  // A 16-bit stereo block is 4 bytes, so each step is 40000 bytes. The 884940 bytes give 22 pieces
  // of 10000 blocks and a last one of 1235; without the minimum the last call would read past the
  // end of the vector.
  for (size_t at = 0; at < in.pcm.size(); at += 4 * 10000) {
    const size_t blocks = std::min<size_t>(10000, (in.pcm.size() - at) / 4);
    EXPECT_EQ(APE_OK, ape_encoder_write(encoder, in.pcm.data() + at, blocks));
  }
  // Must come after at least one write to get this status. The refusal does not spoil the encoder,
  // since the calls after it and the finish still succeed.
  EXPECT_EQ(APE_ERROR_STATE, ape_encoder_set_wav_header(encoder, in.header.data(), in.header.size()))
      << "the header goes before the audio";
  EXPECT_EQ(APE_OK, ape_encoder_set_wav_trailer(encoder, in.trailer.data(), in.trailer.size()));
  EXPECT_EQ(APE_OK, ape_encoder_set_tag_item(encoder, "Title", "Tune", 4, 0));
  // The size is passed because the value holds a zero byte: 5 bytes of name, the zero and 4 bytes
  // of picture make 10.
  EXPECT_EQ(APE_OK, ape_encoder_set_tag_item(encoder, "Cover Art (Front)", "a.png\0\x89PNG", 10, APE_ITEM_BINARY));
  EXPECT_EQ(APE_ERROR_INVALID_ARGUMENT, ape_encoder_set_tag_item(encoder, "ID3", "x", 1, 0));
  // Last use of the encoder: callers neither abort nor close it afterwards and look only at this
  // status.
  return ape_encoder_finish(encoder);
}

// The empty braces zero the fields not set here, total_blocks among them; the test that announces
// a length sets it afterwards.
ape_encoder_format Format(unsigned level = 2000) {
  ape_encoder_format format{};
  format.channels = 2;
  format.sample_rate = 44100;
  format.bits_per_sample = 16;
  format.compression_level = level;
  return format;
}

TEST(Encoder, FileDecodesToItsWavFileAndTag) {
  TempDir dir;
  const Input in;
  const std::string path = dir.Path("out.ape");
  const ape_encoder_format format = Format(3000);
  int error = 1;
  ape_encoder* encoder = ape_encoder_open_file(path.c_str(), &format, 0, &error);
  ASSERT_NE(encoder, nullptr) << ape_last_error_detail();
  EXPECT_FALSE(FileExists(path)) << "the file appears only when finished";
  ASSERT_EQ(APE_OK, EncodeInto(encoder, in));

  ape_decoder* decoder = ape_decoder_open_file(path.c_str(), 0, nullptr);
  ASSERT_NE(decoder, nullptr) << ape_last_error_detail();
  ape_stream_info info;
  ape_decoder_get_info(decoder, &info);
  EXPECT_EQ(3990u, info.version);
  EXPECT_EQ(3000u, info.compression_level);
  std::vector<uint8_t> header(in.header.size());
  EXPECT_EQ(static_cast<int64_t>(header.size()), ape_decoder_wav_header(decoder, header.data(), header.size()));
  EXPECT_EQ(header, in.header);
  // Compared inside EXPECT_TRUE, so a mismatch does not print nearly a megabyte of samples.
  EXPECT_TRUE(ReadAll(decoder, 5000) == in.pcm);
  std::vector<uint8_t> trailer(in.trailer.size());
  EXPECT_EQ(static_cast<int64_t>(trailer.size()), ape_decoder_wav_trailer(decoder, trailer.data(), trailer.size()));
  EXPECT_EQ(trailer, in.trailer);
  ape_tag_item item;
  ASSERT_EQ(APE_OK, ape_tag_find(ape_decoder_tag(decoder), "Title", &item));
  EXPECT_EQ(0, std::memcmp(item.value, "Tune", 4));
  ASSERT_EQ(APE_OK, ape_tag_find(ape_decoder_tag(decoder), "Cover Art (Front)", &item));
  EXPECT_EQ(unsigned{APE_ITEM_BINARY}, item.flags);
  ape_decoder_close(decoder);

  // The same input into a sink, on several threads: the same bytes.
  std::vector<uint8_t> sunk;
  // Only the write callback is given. The encoder has to open and finish with the other two null.
  const ape_write_io io{WriteToVector, nullptr, nullptr};
  encoder = ape_encoder_open_io(&io, &sunk, &format, 0, &error);
  ASSERT_NE(encoder, nullptr) << ape_last_error_detail();
  ASSERT_EQ(APE_OK, EncodeInto(encoder, in, 3));
  EXPECT_TRUE(sunk == ReadFileBytes(path));
}

TEST(Encoder, OutputsFollowTheOutputRules) {
  TempDir dir;
  const std::string path = dir.Path("out.ape");
  const ape_encoder_format format = Format();
  // Three bytes that no encoder would write, so any replacement shows when they are compared again
  // after the abort.
  WriteFileBytes(path, {1, 2, 3});
  int error = 0;
  // The refusal comes at the open, before any audio is handed over, and the detail names the file
  // in the way.
  EXPECT_EQ(nullptr, ape_encoder_open_file(path.c_str(), &format, 0, &error));
  EXPECT_EQ(APE_ERROR_EXISTS, error);
  EXPECT_NE(std::string::npos, std::string(ape_last_error_detail()).find("out.ape"));

  // Replacing is asked: the old file stays until the new one is finished,
  // and an abort leaves it as it was.
  ape_encoder* encoder = ape_encoder_open_file(path.c_str(), &format, APE_ENCODE_REPLACE, &error);
  ASSERT_NE(encoder, nullptr) << ape_last_error_detail();
  const std::vector<uint8_t> pcm = MakePcm(Signal::Noise, 16, 2, 5000);
  ASSERT_EQ(APE_OK, ape_encoder_write(encoder, pcm.data(), 5000));
  ape_encoder_abort(encoder);
  EXPECT_EQ((std::vector<uint8_t>{1, 2, 3}), ReadFileBytes(path));
  EXPECT_EQ(1u, ListDir(dir.path()).size()) << "no temporary left behind";

  // Each row changes one field of the accepted 2 channels, 44100 Hz, 16 bits and level 2000: 3
  // channels, 32 bits, level 2500, then a rate of 0.
  struct Bad {
    ape_encoder_format format;
    int status;
  } bad[] = {{{3, 44100, 16, 2000, 0}, APE_ERROR_UNSUPPORTED},
             {{2, 44100, 32, 2000, 0}, APE_ERROR_UNSUPPORTED},
             {{2, 44100, 16, 2500, 0}, APE_ERROR_UNSUPPORTED},
             {{2, 0, 16, 2000, 0}, APE_ERROR_UNSUPPORTED}};
  for (const Bad& b : bad) {
    EXPECT_EQ(nullptr, ape_encoder_open_file(dir.Path("new.ape").c_str(), &b.format, 0, &error));
    EXPECT_EQ(b.status, error);
  }
  EXPECT_FALSE(FileExists(dir.Path("new.ape")));

  // More audio than announced is refused.
  ape_encoder_format announced = Format();
  announced.total_blocks = 100;
  encoder = ape_encoder_open_file(dir.Path("new.ape").c_str(), &announced, 0, &error);
  ASSERT_NE(encoder, nullptr);
  // One block more than the 100 announced. The buffer holds 5000 blocks, so the call itself passes
  // valid memory.
  EXPECT_EQ(APE_ERROR_OUT_OF_RANGE, ape_encoder_write(encoder, pcm.data(), 101));
  // After the refused write the encoder can no longer be finished, and the output name never
  // appears.
  EXPECT_EQ(APE_ERROR_STATE, ape_encoder_finish(encoder));
  EXPECT_FALSE(FileExists(dir.Path("new.ape")));
}

}  // namespace
}  // namespace ape::test
