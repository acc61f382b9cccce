// Codec contexts and frames, and running an open codec.
#include <cstdlib>

#include "framework/codec.h"

extern "C" {

AVFrame* avcodec_alloc_frame(void) {
  return static_cast<AVFrame*>(std::calloc(1, sizeof(AVFrame)));
}

AVCodecContext* codec_context_alloc(void) {
  auto* context = static_cast<AVCodecContext*>(std::calloc(1, sizeof(AVCodecContext)));
  // Zero would mean video, so the zero-filled type has to be set to unknown explicitly.
  if (context != nullptr) context->codec_type = CODEC_TYPE_UNKNOWN;
  return context;
}

void codec_context_free(AVCodecContext* context) {
  if (context == nullptr) return;
  // The codec must close first, while the context and its coded frame still exist for its close
  // function to use. On a context with no open codec this does nothing.
  codec_close(context);
  std::free(context->coded_frame);
  std::free(context);
}

int codec_open(AVCodecContext* context, const AVCodec* codec) {
  if (context == nullptr || codec == nullptr) return FW_ERROR_INVAL;
  if (context->codec != nullptr) return FW_ERROR_INVAL;  // already open
  void* priv = nullptr;
  if (codec->priv_data_size > 0) {
    priv = std::calloc(1, size_t(codec->priv_data_size));
    if (priv == nullptr) return FW_ERROR_NOMEM;
  }
  // Both fields are set before init runs, so that init can reach its private area through the
  // context.
  context->priv_data = priv;
  context->codec = codec;
  int result = codec->init != nullptr ? codec->init(context) : 0;
  // After a failed init the codec's close is not called, so init must release whatever it acquired
  // itself. The context can then be opened again.
  if (result < 0) {
    std::free(priv);
    context->priv_data = nullptr;
    context->codec = nullptr;
  }
  return result < 0 ? result : 0;
}

int codec_close(AVCodecContext* context) {
  if (context == nullptr || context->codec == nullptr) return 0;
  // The private area is freed only after close has run, since close may still need it. It is freed
  // even if close reports an error.
  int result = context->codec->close != nullptr ? context->codec->close(context) : 0;
  std::free(context->priv_data);
  context->priv_data = nullptr;
  context->codec = nullptr;
  return result;
}

int codec_decode_audio(AVCodecContext* context, void* output, int* output_size,
                       const uint8_t* input, int size) {
  if (context == nullptr || context->codec == nullptr || context->codec->decode == nullptr ||
      output == nullptr || output_size == nullptr || size < 0 || (input == nullptr && size > 0)) {
    return FW_ERROR_INVAL;
  }
  if (*output_size < CODEC_MAX_AUDIO_FRAME_SIZE || *output_size < size) return FW_ERROR_INVAL;
  // The decoder overwrites the size with what it produced, so the capacity is saved to check that
  // result against.
  int capacity = *output_size;
  int result = context->codec->decode(context, output, output_size, input, size);
  if (result >= 0 && (*output_size < 0 || *output_size > capacity)) return FW_ERROR_IO;
  return result;
}

int codec_encode_audio(AVCodecContext* context, uint8_t* buffer, int capacity,
                       const void* samples) {
  if (context == nullptr || context->codec == nullptr || context->codec->encode == nullptr ||
      buffer == nullptr || capacity < 0 || samples == nullptr) {
    return FW_ERROR_INVAL;
  }
  // The encoder consumes and emits one frame of PCM; a buffer that cannot
  // hold it is refused rather than overrun.
  int64_t frameBytes = int64_t(context->frame_size) * codec_pcm_block_align(context);
  if (context->frame_size <= 0 || frameBytes > capacity) return FW_ERROR_INVAL;
  return context->codec->encode(context, buffer, capacity, const_cast<void*>(samples));
}

int codec_pcm_block_align(const AVCodecContext* context) {
  if (context == nullptr || context->channels <= 0) return 0;
  int bits = context->bits_per_sample > 0 ? context->bits_per_sample : 16;
  // Bits round up to whole bytes: 24-bit stereo gives 2 x 3 = 6, and 12-bit samples take 2 bytes
  // each.
  return context->channels * ((bits + 7) / 8);
}

}  // extern "C"
