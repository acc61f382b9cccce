/* Decoding APE files of every version into PCM. */
#ifndef APE_DECODER_H
#define APE_DECODER_H

#include <stddef.h>
#include <stdint.h>

#include "ape/error.h"
#include "ape/export.h"
#include "ape/io.h"
#include "ape/tag.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ape_decoder ape_decoder;

/* Flags for ape_decoder_open_file / ape_decoder_open_io. */
enum {
  /* Stop at the first frame that fails: ape_decoder_read returns
     APE_ERROR_FRAME instead of delivering the frame as silence. */
  APE_OPEN_STRICT = 1u << 0,
  /* Do not read the tags at the end of the file. */
  APE_OPEN_NO_TAGS = 1u << 1
};

/* What the header of an open file says. */
typedef struct ape_stream_info {
  unsigned version;           /* file version, for example 3990 */
  unsigned compression_level; /* 1000 (fast) .. 5000 (insane) */
  unsigned format_flags;      /* the header's format flags, as stored */
  unsigned channels;
  unsigned sample_rate;
  unsigned bits_per_sample;   /* 8, 16, 24 or 32 */
  unsigned block_align;       /* bytes of one block of PCM (all channels) */
  uint64_t total_blocks;      /* blocks of audio (one sample per channel) */
  uint32_t blocks_per_frame;
  uint32_t final_frame_blocks;
  uint32_t total_frames;
  uint64_t length_ms;
  uint64_t file_bytes;        /* the whole file, tags included */
  uint64_t audio_bytes;       /* PCM bytes: total_blocks x block_align */
  uint32_t wav_header_bytes;  /* the stored WAV header; 0 when none is stored */
  uint32_t wav_trailer_bytes; /* the WAV file's bytes after its audio */
  uint32_t average_bitrate;   /* kbit/s of the compressed file */
} ape_stream_info;

/* Opens a file by name (UTF-8; on Windows converted to a wide name). NULL
   on failure, with *error (may be NULL) set and ape_last_error_detail()
   saying why. The returned decoder is positioned at block 0. */
APE_API ape_decoder *ape_decoder_open_file(const char *path, unsigned flags, int *error);

/* Opens a source of the caller's. `io` is copied; `user` is passed to every
   callback and must stay valid until ape_decoder_close. */
APE_API ape_decoder *ape_decoder_open_io(const ape_io *io, void *user, unsigned flags, int *error);

APE_API void ape_decoder_close(ape_decoder *decoder);

APE_API int ape_decoder_get_info(const ape_decoder *decoder, ape_stream_info *info);

/* The name of a compression level ("fast", "normal", "high", "extra high",
   "insane" for 1000 .. 5000), or NULL for any other value. */
APE_API const char *ape_compression_level_name(unsigned level);

/* Decodes frames on up to `threads` threads (1: the calling thread only).
   The PCM is the same for any count. Call before the first read. */
APE_API int ape_decoder_set_threads(ape_decoder *decoder, unsigned threads);

/* Up to `blocks` blocks of interleaved PCM into `pcm`, in the layout a WAV
   file of the stream holds (8-bit unsigned, 16-, 24- and 32-bit signed
   little-endian, packed): the number of blocks delivered, 0 at the end, or a
   negative status. A frame that fails is delivered as silence of its full
   length and reported (see ape_decoder_next_failure); with APE_OPEN_STRICT
   the call returns APE_ERROR_FRAME instead. */
APE_API int64_t ape_decoder_read(ape_decoder *decoder, void *pcm, size_t blocks);

/* Moves to `block` (0 .. total_blocks), exact to the block: 0, or a
   negative status (APE_ERROR_NOT_SEEKABLE for a stream read in order that
   would have to go back). */
APE_API int ape_decoder_seek(ape_decoder *decoder, uint64_t block);

/* The block the next read starts at. */
APE_API uint64_t ape_decoder_tell(const ape_decoder *decoder);

/* Damage. */
typedef struct ape_frame_failure {
  uint32_t frame;       /* the frame's index in the file */
  uint64_t first_block; /* its first block */
  uint32_t blocks;      /* its length, all delivered as silence */
  int reason;           /* APE_ERROR_FRAME, APE_ERROR_READ, APE_ERROR_TRUNCATED */
  const char *text;     /* the reason in words; valid until the next call on the decoder */
} ape_frame_failure;

/* Frames that failed so far (each counted once, however often it is decoded). */
APE_API uint64_t ape_decoder_failed_frames(const ape_decoder *decoder);

/* Takes the oldest failure not yet taken: 1 and *failure filled, or 0 when
   there is none. */
APE_API int ape_decoder_next_failure(ape_decoder *decoder, ape_frame_failure *failure);

typedef void (*ape_failure_callback)(void *user, const ape_frame_failure *failure);
/* Called on the decoding thread for every failure, as it is found (the
   queue of ape_decoder_next_failure is then not filled). NULL stops it. */
APE_API void ape_decoder_set_failure_callback(ape_decoder *decoder, ape_failure_callback callback, void *user);

/* How complete the file is, known once it is open. */
typedef struct ape_file_state {
  int truncated;            /* the file ends before its audio does */
  uint64_t missing_bytes;   /* bytes of frame data the header promises that are not there */
  uint64_t readable_blocks; /* blocks that can be decoded before the cut */
  int wav_header_mismatch;  /* the stored WAV header disagrees with the APE header */
  uint32_t first_lost_frame; /* the frame the cut falls in (it and all later ones are
                                silence); total_frames when no frame is lost */
} ape_file_state;

/* A stream read in order knows its end only once its last block was read:
   until then it reports no cut. */
APE_API int ape_decoder_get_file_state(const ape_decoder *decoder, ape_file_state *state);

/* One way the stored WAV header disagrees with the APE header. */
typedef struct ape_header_mismatch {
  const char *field; /* "sample rate", "channels", ... or "layout" */
  int64_t stored;    /* the stored header's value */
  int64_t expected;  /* what the APE header says */
  const char *text;  /* the whole finding in words */
} ape_header_mismatch;

/* Disagreement `index` (0, 1, ...): 1 and *mismatch filled (pointers valid
   while the decoder lives), or 0 when there are no more. */
APE_API int ape_decoder_header_mismatch(const ape_decoder *decoder, size_t index, ape_header_mismatch *mismatch);

/* The WAV file the stream was made from, for a byte-exact restore: its
   header (the stored one, or the canonical 44-byte header when none is
   stored) and its bytes after the audio. Each returns the full size; bytes
   are copied only when `size` is large enough. A stream read in order has
   its trailer only once its last block was read (APE_ERROR_STATE before). */
APE_API int64_t ape_decoder_wav_header(const ape_decoder *decoder, void *buffer, size_t size);
APE_API int64_t ape_decoder_wav_trailer(const ape_decoder *decoder, void *buffer, size_t size);

/* The canonical 44-byte header of a WAV file holding `blocks` blocks of
   the stream's PCM and `trailer_bytes` after them (a part of the stream,
   say), or an 80-byte RF64 header when the file is larger than a RIFF
   file's 32-bit sizes hold. Returns its length; bytes are copied only when
   `size` is at least that. */
APE_API int64_t ape_wav_header_for(const ape_stream_info *info, uint64_t blocks, uint32_t trailer_bytes,
                                   void *buffer, size_t size);

/* The tags read at open; NULL when the file has none or APE_OPEN_NO_TAGS.
   Owned by the decoder. */
APE_API const ape_tag *ape_decoder_tag(const ape_decoder *decoder);

#ifdef __cplusplus
}
#endif

#endif
