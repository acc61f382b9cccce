#pragma once
// Containers: format contexts, streams, packets, probe data, input and
// output format descriptors, and their registration tables.
#include <stdint.h>

#include "framework/byte_stream.h"
#include "framework/codec.h"
#include "framework/export.h"

FRAMEWORK_EXTERN_C_BEGIN

/* The mark for a missing timestamp. */
#define AV_NOPTS_VALUE ((int64_t)UINT64_C(0x8000000000000000))
/* Timestamps of format contexts are in microseconds. */
#define AV_TIME_BASE 1000000
#define AVPROBE_SCORE_MAX 100
#define MAX_STREAMS 20
/* Bytes of a file's start handed to the input formats' probes. */
#define PROBE_BUFFER_SIZE 2048
/* Zero bytes after a packet's payload, so that readers may overrun a little. */
#define PACKET_PADDING_SIZE 8

/* Format flag: the format opens its input or output itself; the framework
 * does not open the byte stream. */
#define AVFMT_NOFILE 0x0001

typedef struct AVPacket {
  int64_t pts;
  int64_t dts;
  uint8_t* data;
  int size;
  int stream_index;
  int flags;
  int duration;
  /* Releases the payload; set by packet_alloc_payload. */
  void (*destruct)(struct AVPacket* packet);
  void* priv;
  int64_t pos;
} AVPacket;

typedef struct AVProbeData {
  const char* filename;
  /* buf_size bytes of the file's start, followed by one zero byte. */
  unsigned char* buf;
  int buf_size;
} AVProbeData;

typedef struct AVStream {
  int index; /* position in the context's streams */
  int id;
  AVCodecContext* codec;
  AVRational time_base;
  int pts_wrap_bits;
  int64_t start_time; /* in time_base */
  int64_t duration;   /* in time_base */
  int64_t cur_dts;    /* in time_base */
  void* priv_data;
} AVStream;

typedef struct AVFormatParameters {
  AVRational time_base;
  int sample_rate;
  int channels;
} AVFormatParameters;

struct AVFormatContext;

typedef struct AVInputFormat {
  const char* name;
  const char* long_name;
  int priv_data_size;
  /* Score 0..AVPROBE_SCORE_MAX for the probe data. */
  int (*read_probe)(AVProbeData* probe);
  int (*read_header)(struct AVFormatContext* context, AVFormatParameters* parameters);
  /* Bytes delivered, or a negative result at the end or on failure. */
  int (*read_packet)(struct AVFormatContext* context, AVPacket* packet);
  int (*read_close)(struct AVFormatContext* context);
  /* timestamp in the stream's time base (microseconds for every stream of
   * stream_index -1). */
  int (*read_seek)(struct AVFormatContext* context, int stream_index, int64_t timestamp,
                   int flags);
  int64_t (*read_timestamp)(struct AVFormatContext* context, int stream_index, int64_t* position,
                            int64_t position_limit);
  int flags;
  const char* extensions;
  int (*read_play)(struct AVFormatContext* context);
  int (*read_pause)(struct AVFormatContext* context);
  struct AVInputFormat* next; /* registration chain, kept by the framework */
} AVInputFormat;

typedef struct AVOutputFormat {
  const char* name;
  const char* long_name;
  const char* mime_type;
  const char* extensions;
  int priv_data_size;
  CodecId audio_codec;
  CodecId video_codec;
  int (*write_header)(struct AVFormatContext* context);
  int (*write_packet)(struct AVFormatContext* context, AVPacket* packet);
  int (*write_trailer)(struct AVFormatContext* context);
  int flags;
  struct AVOutputFormat* next; /* registration chain, kept by the framework */
} AVOutputFormat;

typedef struct AVFormatContext {
  const AVInputFormat* iformat;
  const AVOutputFormat* oformat;
  /* The format's private record, priv_data_size zero bytes when created. */
  void* priv_data;
  ByteIOContext pb;
  unsigned int nb_streams;
  AVStream* streams[MAX_STREAMS];
  char filename[1024];
  int64_t start_time; /* microseconds */
  int64_t duration;   /* microseconds */
} AVFormatContext;

/* --- registration --- */
FRAMEWORK_API void register_input_format(AVInputFormat* format);
FRAMEWORK_API void register_output_format(AVOutputFormat* format);
FRAMEWORK_API AVInputFormat* input_format_first(void);
FRAMEWORK_API AVOutputFormat* output_format_first(void);
/* By exact name; NULL when none is registered. */
FRAMEWORK_API AVInputFormat* find_input_format(const char* name);
FRAMEWORK_API AVOutputFormat* find_output_format(const char* name);

/* --- contexts and streams --- */
/* A new, zero-filled format context; NULL when memory runs out. */
FRAMEWORK_API AVFormatContext* format_context_alloc(void);
/* Releases the streams, the private record and the context. The byte
 * stream must have been closed (input_close / output_close do all). */
FRAMEWORK_API void format_context_free(AVFormatContext* context);
/* Adds a stream with a fresh codec context (its codec_type still unknown,
 * time base 1/AV_TIME_BASE). NULL when MAX_STREAMS are there or memory
 * runs out. */
FRAMEWORK_API AVStream* av_new_stream(AVFormatContext* context, int id);
/* Sets the stream's timestamp parameters: wrap bits and time base
 * num/den. */
FRAMEWORK_API void stream_set_timestamp_params(AVStream* stream, int wrap_bits, int num, int den);

/* --- packets --- */
/* Empties the packet: no payload, timestamps AV_NOPTS_VALUE. */
FRAMEWORK_API void packet_init(AVPacket* packet);
/* Gives the packet a payload of `size` bytes (followed by
 * PACKET_PADDING_SIZE zero bytes) and a destruct that frees it. The packet
 * is initialised first. 0, or a negative error (FW_ERROR_NOMEM, or
 * FW_ERROR_INVAL for a negative or oversized size). */
FRAMEWORK_API int packet_alloc_payload(AVPacket* packet, int size);
/* Runs the packet's destruct when it has one; the packet is then empty. */
FRAMEWORK_API void packet_release(AVPacket* packet);
/* The destruct that packet_alloc_payload installs. */
FRAMEWORK_API void packet_destruct_payload(AVPacket* packet);

/* --- probing --- */
/* The registered input format scoring highest for the probe data (the
 * first registered wins a tie); NULL when all score 0. *score, when
 * given, receives the best score. */
FRAMEWORK_API AVInputFormat* probe_input_format(AVProbeData* probe, int* score);

/* --- the input side, step by step --- */
/* Opens the byte stream on `address` (reading). */
FRAMEWORK_API int input_open_stream(AVFormatContext* context, const char* address);
/* Chooses the input format: an address whose name (before any "|") ends
 * in ".cue", in any case, is opened as "CUE" directly; otherwise the
 * registered formats are probed with the first PROBE_BUFFER_SIZE bytes and
 * the stream is put back at its start. 0 or a negative error
 * (FW_ERROR_NO_FORMAT when nothing recognises the data). */
FRAMEWORK_API int input_choose_format(AVFormatContext* context);
/* Gives the context its zero-filled private record and runs read_header.
 * On failure the private record and any streams are released again. */
FRAMEWORK_API int input_read_header(AVFormatContext* context, AVFormatParameters* parameters);
/* read_packet; on a negative result the packet's payload is released. */
FRAMEWORK_API int input_read_packet(AVFormatContext* context, AVPacket* packet);
/* read_seek with `timestamp` in microseconds; -1 when the format cannot
 * seek. */
FRAMEWORK_API int input_seek(AVFormatContext* context, int stream_index, int64_t timestamp,
                             int flags);
/* All steps: a new context, the stream, the format (or `format` when
 * given) and the header. 0 and *out, or a negative error and *out NULL. */
FRAMEWORK_API int input_open(AVFormatContext** out, const char* address, AVInputFormat* format,
                             AVFormatParameters* parameters);
/* read_close (after a successful header), closes the stream, frees all. */
FRAMEWORK_API void input_close(AVFormatContext* context);

/* --- the output side --- */
/* A context for the output format called `format_name`, writing to
 * `filename`: its private record is zero-filled, its byte stream (unless
 * the format has AVFMT_NOFILE) is opened on the first write. 0 and *out,
 * or a negative error. */
FRAMEWORK_API int output_open(AVFormatContext** out, const char* format_name,
                              const char* filename);
FRAMEWORK_API int output_write_header(AVFormatContext* context);
FRAMEWORK_API int output_write_packet(AVFormatContext* context, AVPacket* packet);
FRAMEWORK_API int output_write_trailer(AVFormatContext* context);
/* Closes the byte stream (0, or a negative error when buffered output
 * could not be written) and frees the context. */
FRAMEWORK_API int output_close(AVFormatContext* context);
/* Frees the context after a failure: the byte stream's file is dropped,
 * whatever had its name stays as it was. */
FRAMEWORK_API void output_abandon(AVFormatContext* context);

FRAMEWORK_EXTERN_C_END
