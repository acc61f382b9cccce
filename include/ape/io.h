/* Byte sources and sinks given by the caller (a player's own byte stream). */
#ifndef APE_IO_H
#define APE_IO_H

#include <stddef.h>
#include <stdint.h>

#include "ape/export.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { APE_SEEK_SET = 0, APE_SEEK_CUR = 1, APE_SEEK_END = 2 };

/* A source to read from. `read` is required; the others may be NULL.
   Without `seek` (or when it fails) the source is a stream read in order:
   the decoder reads the header and frames as they come, skips forward by
   reading, cannot seek backwards and does not see tags at the end. */
typedef struct ape_io {
  /* Up to `size` bytes into `buffer`: the number read, 0 at the end, -1 on error. */
  int64_t (*read)(void *user, void *buffer, size_t size);
  /* Moves to `offset` from `whence` (APE_SEEK_*): 0, or -1 when it cannot. */
  int (*seek)(void *user, int64_t offset, int whence);
  /* The position, or -1 when unknown. */
  int64_t (*tell)(void *user);
  /* The total size in bytes, or -1 when unknown. */
  int64_t (*size)(void *user);
} ape_io;

/* A sink to write to. `write` is required; `seek` and `tell` may be NULL
   (the encoder writes the whole file in order at the end: its frames wait
   in a nameless temporary file until the header that precedes them is
   known). */
typedef struct ape_write_io {
  /* Writes all `size` bytes: 0, or -1 on error. */
  int (*write)(void *user, const void *buffer, size_t size);
  int (*seek)(void *user, int64_t offset, int whence);
  int64_t (*tell)(void *user);
} ape_write_io;

#ifdef __cplusplus
}
#endif

#endif
