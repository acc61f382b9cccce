// The pass-through codecs. Packets carry interleaved little-endian PCM in
// the width the stream declares in bits_per_sample (16 bits when it says
// nothing), so block alignment and frame sizes follow that width.
#include "host/pass_through_codecs.h"

#include <cstring>

#include "host/ape_codec_id.h"
#include "host/no_op_callback.h"

namespace {

constexpr int kDecoderFrameBlocks = 4096;
constexpr int kEncoderFrameBlocks = 1024;

int InitCommon(AVCodecContext* context, int frameBlocks) {
  context->frame_size = frameBlocks;
  context->block_align = codec_pcm_block_align(context);
  // The context owns its coded frame; a context opened again keeps the one
  // it has.
  if (context->coded_frame == nullptr) context->coded_frame = avcodec_alloc_frame();
  if (context->coded_frame != nullptr) context->coded_frame->key_frame = 1;
  return 0;
}

// The codecs' descriptors: name, type, id, private area size, init,
// encode, close, decode, capabilities, registration chain.
AVCodec g_decoder = {
    "ape_audio",
    CODEC_TYPE_AUDIO,
    APE_CODEC_ID,
    1,
    PassThroughDecoderInit,
    nullptr,
    NoOpCallback<AVCodecContext*>,
    PassThroughDecode,
    0,
    nullptr,
};

AVCodec g_encoder = {
    "ape",
    CODEC_TYPE_AUDIO,
    APE_CODEC_ID,
    8,
    PassThroughEncoderInit,
    PassThroughEncode,
    NoOpCallback<AVCodecContext*>,
    nullptr,
    0,
    nullptr,
};

}  // namespace

int PassThroughDecoderInit(AVCodecContext* context) {
  return InitCommon(context, kDecoderFrameBlocks);
}

int PassThroughDecode(AVCodecContext*, void* output, int* outputSize, const uint8_t* input,
                      int size) {
  if (size > 0) std::memmove(output, input, size_t(size));
  *outputSize = size;
  return size;
}

int PassThroughEncoderInit(AVCodecContext* context) {
  return InitCommon(context, kEncoderFrameBlocks);
}

int PassThroughEncode(AVCodecContext* context, uint8_t* buffer, int, void* samples) {
  int bytes = context->frame_size * codec_pcm_block_align(context);
  if (bytes > 0) std::memmove(buffer, samples, size_t(bytes));
  return bytes;
}

AVCodec* PassThroughDecoderDescriptor() { return &g_decoder; }
AVCodec* PassThroughEncoderDescriptor() { return &g_encoder; }
