/* Frame-level decoding for callers that cut the file into frames
   themselves (a demuxer, a GStreamer parser in push mode): the bytes from
   the start of the file to its first frame describe the stream; after that
   each frame's bytes are decoded on their own, in any order. */
#ifndef APE_FRAME_DECODER_H
#define APE_FRAME_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include "ape/decoder.h"
#include "ape/error.h"
#include "ape/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ape_frame_decoder ape_frame_decoder;

/* How many bytes from the start of a file its header takes (leading junk
   and ID3v2 tag, descriptor, header, seek tables, stored WAV header: up to
   the first frame). Given the first `size` bytes: APE_OK and *header_bytes
   set; APE_ERROR_TRUNCATED and *header_bytes the amount needed so far when
   more must be read; APE_ERROR_NOT_APE when these bytes cannot begin an
   APE file (decided from as few bytes as possible). */
APE_API int ape_header_size(const void *bytes, size_t size, uint64_t *header_bytes);

/* A frame decoder from the file's first `size` bytes (at least its header
   size). `file_bytes` is the whole file's size, or 0 when unknown. */
APE_API ape_frame_decoder *ape_frame_decoder_new(const void *header, size_t size, uint64_t file_bytes,
                                                 unsigned flags, int *error);
APE_API void ape_frame_decoder_free(ape_frame_decoder *decoder);
APE_API int ape_frame_decoder_get_info(const ape_frame_decoder *decoder, ape_stream_info *info);

/* Where frame `frame` lies in the file: its first byte and how many bytes
   to hand to ape_frame_decoder_decode (whole 32-bit words, possibly a few
   bytes of the next frame; the last frame runs to the end of the frame data
   or, when that is unknown, *size is 0: pass what is left). */
APE_API int ape_frame_decoder_frame_span(const ape_frame_decoder *decoder, uint32_t frame, uint64_t *offset,
                                         uint64_t *size);

/* The number of blocks of frame `frame`. */
APE_API uint32_t ape_frame_decoder_frame_blocks(const ape_frame_decoder *decoder, uint32_t frame);

/* Decodes frame `frame` from the bytes of its span into `pcm` (room for
   ape_frame_decoder_frame_blocks blocks): the number of blocks. A frame that
   fails its check is written as silence of its full length and the call
   returns APE_ERROR_FRAME; *failure (may be NULL) then says why. */
APE_API int64_t ape_frame_decoder_decode(ape_frame_decoder *decoder, uint32_t frame, const void *data,
                                         size_t size, void *pcm, ape_frame_failure *failure);

#ifdef __cplusplus
}
#endif

#endif
