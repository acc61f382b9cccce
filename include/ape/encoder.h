/* Writing APE files (version 3990). */
#ifndef APE_ENCODER_H
#define APE_ENCODER_H

#include <stddef.h>
#include <stdint.h>

#include "ape/error.h"
#include "ape/export.h"
#include "ape/io.h"
#include "ape/tag.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ape_encoder ape_encoder;

typedef struct ape_encoder_format {
  unsigned channels;          /* 1 or 2 */
  unsigned sample_rate;
  unsigned bits_per_sample;   /* 8, 16 or 24 */
  unsigned compression_level; /* 1000, 2000, 3000, 4000 or 5000 */
  uint64_t total_blocks;      /* the audio to come when known (the seek table's size), 0 when not */
} ape_encoder_format;

enum {
  /* An existing regular file at the path may be replaced. Devices, FIFOs
     and links to them are never replaced. */
  APE_ENCODE_REPLACE = 1u << 0
};

/* Starts a file at `path` (UTF-8). The file appears only when
   ape_encoder_finish succeeds: until then it is a temporary that an abort,
   a failure or the end of the process removes. */
APE_API ape_encoder *ape_encoder_open_file(const char *path, const ape_encoder_format *format, unsigned flags,
                                           int *error);
/* Writes into the caller's sink (see ape_write_io). */
APE_API ape_encoder *ape_encoder_open_io(const ape_write_io *io, void *user, const ape_encoder_format *format,
                                         unsigned flags, int *error);

/* Codes frames on up to `threads` threads; the file is the same for any
   count. Before the first write. */
APE_API int ape_encoder_set_threads(ape_encoder *encoder, unsigned threads);
/* The WAV header to store, so that decoding restores the WAV file byte for
   byte; without one the decoder gives the canonical header. Before the
   first write. */
APE_API int ape_encoder_set_wav_header(ape_encoder *encoder, const void *header, size_t size);
/* Interleaved PCM as a WAV file holds it (8-bit unsigned, 16-/24-bit signed
   little-endian). */
APE_API int ape_encoder_write(ape_encoder *encoder, const void *pcm, size_t blocks);
/* The WAV file's bytes after its audio. Before finish. */
APE_API int ape_encoder_set_wav_trailer(ape_encoder *encoder, const void *trailer, size_t size);
/* An item of the tag written at the end (flags APE_ITEM_*). Before finish. */
APE_API int ape_encoder_set_tag_item(ape_encoder *encoder, const char *name, const void *value, size_t value_size,
                                     unsigned flags);
/* Writes the rest and puts the file in place; frees the encoder whatever
   the result. */
APE_API int ape_encoder_finish(ape_encoder *encoder);
/* Drops the output and frees the encoder. */
APE_API void ape_encoder_abort(ape_encoder *encoder);

#ifdef __cplusplus
}
#endif

#endif
