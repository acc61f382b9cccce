// The plug-in module as a loaded library: what it exports, what
// plugin_open registers, and the pass-through codecs.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ape/container/wave_format.h"
#include "framework/codec.h"
#include "framework/format.h"
#include "framework/plugin.h"
#include "host_test_support.h"

namespace {

using host_test::kApeCodecId;
using host_test::Plugin;

// A null from dlsym counts as "not exported", so nothing is called here. The hidden C++ functions
// are looked up by mangled name, because their plain names would give null even if they were
// visible.
TEST(PluginModule, ExportsOnlyItsThreeEntryPoints) {
  void* module = Plugin();
  ASSERT_NE(module, nullptr);
  for (const char* name : {"plugin_open", "FillWaveFormatEx", "FillWaveHeader"}) {
    EXPECT_NE(dlsym(module, name), nullptr) << name;
  }
  // Internal functions and the static libraries inside stay hidden.
  for (const char* name : {"ape_read_header", "_ZN4host15ape_read_headerEP15AVFormatContextP18AVFormatParameters",
                           "cue_read_header", "_ZN3ape16FillWaveFormatExEPNS_12WaveFormatExEiii",
                           "_ZN3ape7ApeInfoD2Ev", "NoOpCallback"}) {
    EXPECT_EQ(dlsym(module, name), nullptr) << name;
  }
}

TEST(PluginModule, EntryPointLeavesACallbackThatDoesNothing) {
  auto entry = reinterpret_cast<PluginOpenFunction>(dlsym(Plugin(), "plugin_open"));
  ASSERT_NE(entry, nullptr);
  PluginCallback slot = nullptr;
  EXPECT_EQ(entry(&slot), 0);  // a second call registers nothing twice
  ASSERT_NE(slot, nullptr);
  // The 7 must come back untouched, and the null call shows that the callback does not need its
  // argument.
  int value = 7;
  EXPECT_EQ(slot(&value), 0);
  EXPECT_EQ(slot(nullptr), 0);
  EXPECT_EQ(value, 7);
}

TEST(PluginModule, ExportedWavHelpersBuildTheCanonicalHeader) {
  using FillFormat = int32_t (*)(ape::WaveFormatEx*, int32_t, int32_t, int32_t);
  using FillHeader = int32_t (*)(void*, int32_t, const ape::WaveFormatEx*, int32_t);
  // dlsym returns an untyped pointer, so the compiler cannot compare these signatures with the
  // library's. A parameter change there must be repeated in the two aliases above.
  auto fillFormat = reinterpret_cast<FillFormat>(dlsym(Plugin(), "FillWaveFormatEx"));
  auto fillHeader = reinterpret_cast<FillHeader>(dlsym(Plugin(), "FillWaveHeader"));
  ASSERT_NE(fillFormat, nullptr);
  ASSERT_NE(fillHeader, nullptr);
  ape::WaveFormatEx format{};
  // Two channels of 24 bits make 2 * 24 / 8 = 6 bytes per block, and 48000 such blocks are 288000
  // bytes per second.
  EXPECT_EQ(fillFormat(&format, 48000, 24, 2), 0);
  EXPECT_EQ(format.nBlockAlign, 6);
  EXPECT_EQ(format.nAvgBytesPerSec, 288000u);
  uint8_t header[44];
  EXPECT_EQ(fillHeader(header, 600, &format, 10), 0);
  EXPECT_EQ(0, std::memcmp(header, "RIFF", 4));
  // Sizes are little-endian: 600 + 10 + 36 = 646 is 0x0286, stored as 0x86, 0x02. The data size at
  // offset 40 leaves out the 10 terminating bytes.
  EXPECT_EQ(header[4] | header[5] << 8, 646);  // audio + terminating + 36
  EXPECT_EQ(0, std::memcmp(header + 36, "data", 4));
  EXPECT_EQ(header[40] | header[41] << 8, 600);
}

TEST(PluginModule, RegistersTheFiveDescriptorsInOrder) {
  Plugin();
  AVCodec* decoder = codec_find_decoder(kApeCodecId);
  AVCodec* encoder = codec_find_encoder(kApeCodecId);
  ASSERT_NE(decoder, nullptr);
  ASSERT_NE(encoder, nullptr);
  EXPECT_STREQ(decoder->name, "ape_audio");
  EXPECT_EQ(decoder->type, CODEC_TYPE_AUDIO);
  EXPECT_EQ(decoder->priv_data_size, 1);
  EXPECT_EQ(decoder->encode, nullptr);
  EXPECT_STREQ(encoder->name, "ape");
  EXPECT_EQ(encoder->priv_data_size, 8);
  EXPECT_EQ(encoder->decode, nullptr);
  EXPECT_EQ(int32_t(kApeCodecId), -1606332347);

  // Decoder before encoder; the APE input before the CUE input.
  int decoderAt = -1, encoderAt = -1, i = 0;
  // Only the order in the list is compared, so other codecs may sit between the two. The input
  // formats below are held to more: CUE must directly follow APE.
  for (AVCodec* c = codec_first(); c != nullptr; c = c->next, ++i) {
    if (c == decoder) decoderAt = i;
    if (c == encoder) encoderAt = i;
  }
  EXPECT_LT(decoderAt, encoderAt);
  AVInputFormat* ape = find_input_format("APE");
  AVInputFormat* cue = find_input_format("CUE");
  ASSERT_NE(ape, nullptr);
  ASSERT_NE(cue, nullptr);
  EXPECT_EQ(ape->next, cue);
  EXPECT_STREQ(ape->long_name, "APE format");
  EXPECT_STREQ(cue->long_name, "CUE format");
  EXPECT_EQ(ape->flags, 0);
  EXPECT_EQ(cue->flags, 0);
  // Both callbacks get a null context, so they must answer without reading it. The answers differ:
  // no timestamp for APE, 0 for CUE.
  EXPECT_EQ(ape->read_timestamp(nullptr, 0, nullptr, 0), AV_NOPTS_VALUE);
  EXPECT_EQ(cue->read_timestamp(nullptr, 0, nullptr, 0), 0);
  // The CUE input seeks inside a track (tests/cue); without an input there
  // is nothing to seek.
  EXPECT_EQ(cue->read_seek(nullptr, 0, 123456789, 0), -22);

  AVOutputFormat* out = find_output_format("ape");
  ASSERT_NE(out, nullptr);
  EXPECT_STREQ(out->long_name, "APE format");
  EXPECT_STREQ(out->mime_type, "audio/x-mpeg");
  EXPECT_STREQ(out->extensions, "ape");
  EXPECT_EQ(out->audio_codec, kApeCodecId);
  EXPECT_EQ(out->video_codec, CODEC_ID_NONE);
  EXPECT_EQ(out->flags, 0);
}

struct CodecCase {
  int channels;
  int bits;  // 0: the stream does not say
  // Channels times bytes per sample, with unstated bits counted as 16: {2, 0} gives 4 and {6, 24}
  // gives 6 * 3 = 18.
  int blockAlign;
};

class PassThroughCodecs : public ::testing::TestWithParam<CodecCase> {};

TEST_P(PassThroughCodecs, DeclareTheirFramesAndCopyBytesUnchanged) {
  const CodecCase& c = GetParam();
  Plugin();
  AVCodecContext* context = codec_context_alloc();
  context->channels = c.channels;
  context->bits_per_sample = c.bits;
  ASSERT_EQ(codec_open(context, codec_find_decoder(kApeCodecId)), 0);
  EXPECT_EQ(context->frame_size, 4096);
  EXPECT_EQ(context->block_align, c.blockAlign);
  ASSERT_NE(context->coded_frame, nullptr);
  EXPECT_EQ(context->coded_frame->key_frame, 1);

  std::vector<uint8_t> packet(size_t(4096 * c.blockAlign));
  // The odd multiplier takes the pattern through all 256 byte values before it repeats (7, 38, 69,
  // ...), so a copy shifted by a few bytes would not match.
  for (size_t i = 0; i < packet.size(); ++i) packet[i] = uint8_t(i * 31 + 7);
  // The 0xEE filler makes a write past the packet visible, and the extra length guarantees a byte
  // there to look at.
  std::vector<uint8_t> output(CODEC_MAX_AUDIO_FRAME_SIZE + packet.size(), 0xEE);
  // Goes in as the room in output and comes back as the bytes produced, so it has to be set again
  // before the next decode.
  int size = int(output.size());
  EXPECT_EQ(codec_decode_audio(context, output.data(), &size, packet.data(), int(packet.size())),
            int(packet.size()));
  EXPECT_EQ(size, int(packet.size()));
  EXPECT_TRUE(std::equal(packet.begin(), packet.end(), output.begin()));
  EXPECT_EQ(output[packet.size()], 0xEE);
  // A packet of no bytes gives no output.
  size = int(output.size());
  EXPECT_EQ(codec_decode_audio(context, output.data(), &size, packet.data(), 0), 0);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(codec_close(context), 0);

  ASSERT_EQ(codec_open(context, codec_find_encoder(kApeCodecId)), 0);
  EXPECT_EQ(context->frame_size, 1024);
  EXPECT_EQ(context->block_align, c.blockAlign);
  // The buffer still holds the decoded packet, which is also what the encoder should write.
  // Without the refill, an encoder that wrote nothing would pass.
  std::fill(output.begin(), output.end(), 0xEE);
  int frameBytes = 1024 * c.blockAlign;
  // No input length is passed, so the encoder takes one whole frame: 1024 blocks, or 6144 bytes
  // for 24-bit stereo, from the front of the 4096-block packet.
  EXPECT_EQ(codec_encode_audio(context, output.data(), frameBytes, packet.data()), frameBytes);
  EXPECT_TRUE(std::equal(packet.begin(), packet.begin() + frameBytes, output.begin()));
  EXPECT_EQ(output[size_t(frameBytes)], 0xEE);
  codec_context_free(context);
}

INSTANTIATE_TEST_SUITE_P(Shapes, PassThroughCodecs,
                         ::testing::Values(CodecCase{2, 0, 4}, CodecCase{2, 16, 4},
                                           CodecCase{1, 16, 2}, CodecCase{1, 8, 1},
                                           CodecCase{2, 8, 2}, CodecCase{2, 24, 6},
                                           CodecCase{6, 24, 18}));

}  // namespace
