#pragma once
// Codecs: descriptors, codec contexts, frames, and the registration table.
#include <stdint.h>

#include "framework/export.h"

FRAMEWORK_EXTERN_C_BEGIN

enum CodecType {
  CODEC_TYPE_UNKNOWN = -1,
  CODEC_TYPE_VIDEO = 0,
  CODEC_TYPE_AUDIO = 1,
};

/* Codec identifiers are 32-bit values; 0 is "none". */
typedef uint32_t CodecId;
#define CODEC_ID_NONE 0u

/* Capacity a caller of codec_decode_audio provides at least. */
#define CODEC_MAX_AUDIO_FRAME_SIZE 192000

typedef struct AVRational {
  int num;
  int den;
} AVRational;

typedef struct AVFrame {
  int key_frame;
} AVFrame;

struct AVCodec;

typedef struct AVCodecContext {
  int codec_type; /* enum CodecType */
  CodecId codec_id;
  char codec_name[32];
  int sample_rate;
  int channels;
  /* Bits per sample of the PCM the stream carries; 0 when the demuxer does
   * not say (16 is then assumed). */
  int bits_per_sample;
  int frame_size;  /* blocks per frame, set by the codec's init */
  int block_align; /* bytes per block, set by the codec's init */
  int bit_rate;
  AVFrame* coded_frame;
  const struct AVCodec* codec; /* set while the codec is open */
  void* priv_data;             /* the codec's private area while open */
} AVCodecContext;

typedef struct AVCodec {
  const char* name;
  int type; /* enum CodecType */
  CodecId id;
  int priv_data_size;
  int (*init)(AVCodecContext* context);
  /* Encodes one frame of frame_size blocks from `data` into `buffer`;
   * returns the bytes written or a negative error. */
  int (*encode)(AVCodecContext* context, uint8_t* buffer, int capacity, void* data);
  int (*close)(AVCodecContext* context);
  /* Decodes `size` input bytes into `output`; stores the bytes produced in
   * *output_size and returns the input bytes consumed or a negative error. */
  int (*decode)(AVCodecContext* context, void* output, int* output_size, const uint8_t* input,
                int size);
  int capabilities;
  struct AVCodec* next; /* registration chain, kept by the framework */
} AVCodec;

/* Registration: appends the descriptor to the codec table (once; a second
 * registration of the same descriptor is ignored). */
FRAMEWORK_API void register_avcodec(AVCodec* codec);
/* First registered codec; walk on with ->next. */
FRAMEWORK_API AVCodec* codec_first(void);
/* The first registered codec of the id that decodes (or encodes). */
FRAMEWORK_API AVCodec* codec_find_decoder(CodecId id);
FRAMEWORK_API AVCodec* codec_find_encoder(CodecId id);
FRAMEWORK_API AVCodec* codec_find_encoder_by_name(const char* name);

/* A new, zero-filled frame record. The codec context it is stored in as
 * coded_frame owns it from then on (codec_context_free releases it). */
FRAMEWORK_API AVFrame* avcodec_alloc_frame(void);

/* A new, zero-filled codec context; NULL when memory runs out. */
FRAMEWORK_API AVCodecContext* codec_context_alloc(void);
/* Closes an open codec and releases the context with its coded frame. */
FRAMEWORK_API void codec_context_free(AVCodecContext* context);

/* Opens `codec` on the context: allocates its zero-filled private area and
 * runs its init. 0, or the negative result of init / an allocation. */
FRAMEWORK_API int codec_open(AVCodecContext* context, const AVCodec* codec);
/* Runs the codec's close and releases its private area. */
FRAMEWORK_API int codec_close(AVCodecContext* context);
/* *output_size holds the output capacity on entry (at least
 * CODEC_MAX_AUDIO_FRAME_SIZE and at least `size`), the bytes produced on
 * return. Returns the input bytes consumed or a negative error. */
FRAMEWORK_API int codec_decode_audio(AVCodecContext* context, void* output, int* output_size,
                                     const uint8_t* input, int size);
/* Encodes one frame of context->frame_size blocks. Returns the bytes
 * written or a negative error. */
FRAMEWORK_API int codec_encode_audio(AVCodecContext* context, uint8_t* buffer, int capacity,
                                     const void* samples);

/* Bytes per block of a codec context's PCM: channels x bytes per sample,
 * taking bits_per_sample (16 when it is 0). */
FRAMEWORK_API int codec_pcm_block_align(const AVCodecContext* context);

FRAMEWORK_EXTERN_C_END
