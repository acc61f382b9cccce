// Streams, packets, codec contexts and output contexts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/codec.h"
#include "framework/format.h"
#include "temp_dir.h"

namespace {

TEST(Streams, NewStreamsAreNumberedAndLimited) {
  AVFormatContext* ctx = format_context_alloc();
  // Fills the stream table completely. The index is the framework's own count from 0, while the id
  // is whatever the caller passed.
  for (int i = 0; i < MAX_STREAMS; ++i) {
    AVStream* st = av_new_stream(ctx, 100 + i);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->index, i);
    EXPECT_EQ(st->id, 100 + i);
    ASSERT_NE(st->codec, nullptr);
    EXPECT_EQ(st->codec->codec_type, CODEC_TYPE_UNKNOWN);
  }
  EXPECT_EQ(av_new_stream(ctx, 0), nullptr);
  EXPECT_EQ(ctx->nb_streams, unsigned(MAX_STREAMS));
  // Sets a 32-bit timestamp that counts in units of 1/1000000; only the stream given is meant to
  // change.
  stream_set_timestamp_params(ctx->streams[3], 32, 1, 1000000);
  EXPECT_EQ(ctx->streams[3]->pts_wrap_bits, 32);
  EXPECT_EQ(ctx->streams[3]->time_base.num, 1);
  EXPECT_EQ(ctx->streams[3]->time_base.den, 1000000);
  format_context_free(ctx);
}

TEST(Packets, PayloadAllocationAndRelease) {
  struct Case {
    int size;
    int result;
  };
  // An empty payload is valid and still gets its padding, so its data pointer is not null.
  // INT32_MAX is refused because the size with padding added would no longer fit an int.
  const Case cases[] = {{0, 0}, {1, 0}, {16384, 0}, {-1, FW_ERROR_INVAL}, {INT32_MAX, FW_ERROR_INVAL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    AVPacket p;
    packet_init(&p);
    EXPECT_EQ(packet_alloc_payload(&p, c.size), c.result);
    if (c.result == 0) {
      ASSERT_NE(p.data, nullptr);
      EXPECT_EQ(p.size, c.size);
      EXPECT_EQ(p.destruct, packet_destruct_payload);
      // The zeroed padding starts right behind the payload: for size 1 it begins at data[1].
      for (int i = 0; i < PACKET_PADDING_SIZE; ++i) EXPECT_EQ(p.data[c.size + i], 0);
      std::memset(p.data, 1, size_t(c.size));
    } else {
      EXPECT_EQ(p.data, nullptr);
    }
    EXPECT_EQ(p.pts, AV_NOPTS_VALUE);
    packet_release(&p);
    EXPECT_EQ(p.data, nullptr);
    EXPECT_EQ(p.destruct, nullptr);
    packet_release(&p);  // again: nothing left to release
  }
}

// A codec that records what the framework gave it.
bool g_privWasZero = false;
// Looks at the private area before dirtying it with 0x5A. If a later open got the same memory back
// without clearing it, the check would then fail. The 64 bytes must match the private size given
// in the AVCodec entry.
int InitChecks(AVCodecContext* c) {
  auto* priv = static_cast<uint8_t*>(c->priv_data);
  g_privWasZero = true;
  for (int i = 0; i < 64; ++i) g_privWasZero = g_privWasZero && priv[i] == 0;
  std::memset(priv, 0x5A, 64);
  c->frame_size = 4;
  c->coded_frame = avcodec_alloc_frame();
  return 0;
}
int InitFails(AVCodecContext*) { return -22; }
// Ignores the capacity that comes in through size and only reports the bytes produced, so the
// capacity check has to happen before this is called.
int CopyDecode(AVCodecContext*, void* out, int* size, const uint8_t* in, int n) {
  std::memmove(out, in, size_t(n));
  *size = n;
  return n;
}
// The output capacity is left unnamed and unused: the function writes frame_size blocks whatever
// the buffer holds. With a frame size of 4 and 6-byte blocks that is 24 bytes.
int CopyEncode(AVCodecContext* c, uint8_t* out, int, void* in) {
  int n = c->frame_size * codec_pcm_block_align(c);
  std::memcpy(out, in, size_t(n));
  return n;
}

TEST(Codecs, OpenGivesAZeroedPrivateAreaAndChecksBuffers) {
  AVCodec codec = {"ctx-copy", CODEC_TYPE_AUDIO, 0x7100, 64, InitChecks, CopyEncode,
                   nullptr,    CopyDecode,       0,      nullptr};
  // The second round opens a fresh context after the first one's private area was filled and
  // freed.
  for (int round = 0; round < 2; ++round) {
    AVCodecContext* c = codec_context_alloc();
    c->channels = 2;
    c->bits_per_sample = 24;
    ASSERT_EQ(codec_open(c, &codec), 0);
    EXPECT_TRUE(g_privWasZero);
    EXPECT_EQ(codec_open(c, &codec), FW_ERROR_INVAL);  // already open

    std::vector<uint8_t> in(100, 3), out(CODEC_MAX_AUDIO_FRAME_SIZE);
    int size = int(out.size());
    EXPECT_EQ(codec_decode_audio(c, out.data(), &size, in.data(), 100), 100);
    EXPECT_EQ(size, 100);
    // The capacity is judged against the fixed maximum, not against the 100 bytes this call would
    // produce.
    size = CODEC_MAX_AUDIO_FRAME_SIZE - 1;  // below the promised capacity
    EXPECT_EQ(codec_decode_audio(c, out.data(), &size, in.data(), 100), FW_ERROR_INVAL);

    // A frame is 4 blocks of 2 x 3 bytes.
    EXPECT_EQ(codec_pcm_block_align(c), 6);
    EXPECT_EQ(codec_encode_audio(c, out.data(), 24, in.data()), 24);
    EXPECT_EQ(codec_encode_audio(c, out.data(), 23, in.data()), FW_ERROR_INVAL);
    codec_context_free(c);  // closes the codec and frees the coded frame
  }
  // Same codec with only the init function replaced. Its error must come through codec_open
  // unchanged, and the context must be left without codec or private area.
  AVCodec failing = codec;
  failing.init = InitFails;
  AVCodecContext* c = codec_context_alloc();
  EXPECT_EQ(codec_open(c, &failing), -22);
  EXPECT_EQ(c->codec, nullptr);
  EXPECT_EQ(c->priv_data, nullptr);
  codec_context_free(c);
}

TEST(Codecs, BlockAlignFollowsTheDeclaredSampleWidth) {
  struct Case {
    int channels, bits, align;
  };
  // A width of 0 counts as 16 bits, so 2 channels give 4 bytes. Otherwise the result is channels
  // times bytes per sample: 2 x 3 is 6, 6 x 4 is 24, and no channels give 0.
  const Case cases[] = {{2, 0, 4}, {2, 16, 4}, {1, 8, 1}, {2, 24, 6}, {6, 32, 24}, {0, 16, 0}};
  for (const auto& c : cases) {
    AVCodecContext ctx{};
    ctx.channels = c.channels;
    ctx.bits_per_sample = c.bits;
    EXPECT_EQ(codec_pcm_block_align(&ctx), c.align) << c.channels << "x" << c.bits;
  }
}

// A muxer that writes through the framework's byte stream.
int WriteHeaderBytes(AVFormatContext* c) {
  bio_write(&c->pb, reinterpret_cast<const unsigned char*>("HDR"), 3);
  return 0;
}
// Does not look at the stream index, so the refusal of a packet for an unknown stream must come
// from output_write_packet.
int WritePacketBytes(AVFormatContext* c, AVPacket* p) {
  bio_write(&c->pb, p->data, p->size);
  return 0;
}

TEST(Outputs, ContextsOpenByFormatNameAndCreateTheFileOnlyWhenWritten) {
  // Static because the framework keeps the address: the context's oformat is later compared with
  // it, and the registration outlasts this test.
  static AVOutputFormat writes = {"out-writes", "writes", nullptr, "x", 16, 0x7200, 0,
                                  WriteHeaderBytes, WritePacketBytes, nullptr, 0, nullptr};
  static AVOutputFormat silent = {"out-silent", "silent", nullptr, "x", 16, 0x7200, 0,
                                  nullptr, nullptr, nullptr, 0, nullptr};
  register_output_format(&writes);
  register_output_format(&silent);
  TempDir dir;

  AVFormatContext* ctx = nullptr;
  EXPECT_EQ(output_open(&ctx, "no-such-format", dir.File("x").c_str()), FW_ERROR_NOT_FOUND);
  EXPECT_EQ(ctx, nullptr);

  std::string silentFile = dir.File("silent.out");
  ASSERT_EQ(output_open(&ctx, "out-silent", silentFile.c_str()), 0);
  EXPECT_EQ(ctx->oformat, &silent);
  EXPECT_STREQ(ctx->filename, silentFile.c_str());
  auto* priv = static_cast<uint8_t*>(ctx->priv_data);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(priv[i], 0);
  // The format has no header function, which counts as success; since nothing is written, no file
  // appears.
  EXPECT_EQ(output_write_header(ctx), 0);
  EXPECT_EQ(output_close(ctx), 0);
  EXPECT_FALSE(std::filesystem::exists(silentFile));

  std::string file = dir.File("writes.out");
  ASSERT_EQ(output_open(&ctx, "out-writes", file.c_str()), 0);
  ASSERT_NE(av_new_stream(ctx, 0), nullptr);
  EXPECT_EQ(output_write_header(ctx), 0);
  uint8_t payload[2] = {'a', 'b'};
  AVPacket p;
  packet_init(&p);
  // The payload is on the stack and stays owned by the test, so the packet is never released here.
  p.data = payload;
  p.size = 2;
  EXPECT_EQ(output_write_packet(ctx, &p), 0);
  // The only stream has index 0. The refused packet must also add nothing to the file, where "ab"
  // is expected once.
  p.stream_index = 1;  // no such stream
  EXPECT_EQ(output_write_packet(ctx, &p), FW_ERROR_INVAL);
  EXPECT_EQ(output_write_trailer(ctx), 0);
  EXPECT_EQ(output_close(ctx), 0);
  EXPECT_EQ(ReadAll(file), (std::vector<uint8_t>{'H', 'D', 'R', 'a', 'b'}));
}

}  // namespace
