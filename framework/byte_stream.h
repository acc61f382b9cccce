#pragma once
// The buffered, seekable byte stream over a file (ByteIOContext) and the
// handle behind it (URLContext).
//
// A stream for reading is opened on an address "name" or "name|parameter":
// the file `name` is opened, the handle keeps the whole address as its
// opened name, and url_get_parm answers the parameter. Where the name ends
// is the first "|" unless the application hands the framework its own rule.
// A stream for writing is opened on a file name, written by the writer the
// application hands the framework.
#include <stddef.h>
#include <stdint.h>

#include "framework/export.h"

FRAMEWORK_EXTERN_C_BEGIN

#define URL_RDONLY 0
#define URL_WRONLY 1

/* Size of a byte stream's buffer. */
#define BYTE_STREAM_BUFFER_SIZE 32768

typedef struct URLContext {
  /* The address the stream was opened under, "name" or "name|parameter",
   * zero-terminated, in the system code page. */
  char* filename;
  /* The text after the "|" that ends the address's name, or NULL without
   * one. */
  char* parameter;
  int flags; /* URL_RDONLY or URL_WRONLY */
  void* file; /* the platform's open file */
  /* Reading: where the next unbuffered read starts, the end of what the
   * byte stream last read from the file or the target of its last seek.
   * Writing: the end of what was written. */
  int64_t position;
} URLContext;

typedef struct ByteIOContext {
  unsigned char* buffer;
  int buffer_size;
  unsigned char* buf_ptr; /* next byte to read or write */
  unsigned char* buf_end; /* end of the valid data (reading) */
  int64_t pos;            /* file position of buffer[0] */
  int write_flag;
  int eof_reached;
  int error;              /* sticky: a read or write of the file failed */
  URLContext* handle;     /* NULL while the stream is closed */
  /* Output streams of a muxer are opened on their first write; see
   * bio_open_deferred. */
  char* deferred_name;
} ByteIOContext;

/* The length of the name part of an address, up to the "|" before its
 * parameter; the whole length without a parameter. */
typedef size_t (*AddressNameLength)(const char* address);
/* The application's rule for addresses; NULL restores the framework's (the
 * first "|"). */
FRAMEWORK_API void url_set_address_rule(AddressNameLength rule);
/* The name part of `address` by the rule in force. */
FRAMEWORK_API size_t url_address_name_length(const char* address);

/* How files are written. The framework has no writer of its own: the
 * application hands it one before any stream is opened for writing, so that
 * files are written by the application's rules; without one, opening a
 * stream for writing fails. */
typedef struct FileWriter {
  /* Opens `name` for writing; the new content is to take the name's place
   * when committed, and a file not committed is dropped. NULL when it
   * cannot, with one line saying why in `why` (`why_size` bytes). */
  void* (*open)(const char* name, char* why, int why_size);
  /* Writes `count` bytes at `offset` from the file's start: 0, or -1. */
  int (*write_at)(void* file, int64_t offset, const void* data, int count);
  /* Makes the file final: 0, or -1. */
  int (*commit)(void* file);
  /* Releases the file (after commit, or to drop it). */
  void (*close)(void* file);
} FileWriter;
/* The writer stays in use until replaced; NULL removes it. */
FRAMEWORK_API void bio_set_file_writer(const FileWriter* writer);

/* Opens the stream on `address` for reading (URL_RDONLY) or on the file
 * `address` names for writing (URL_WRONLY, through the application's
 * writer: the new file takes the name's place when the stream is closed).
 * 0, or a negative error. */
FRAMEWORK_API int bio_open(ByteIOContext* s, const char* address, int flags);
/* Prepares an output stream that creates its file only when the first bytes
 * are flushed, so that a muxer that writes its file by other means never has
 * the framework touch it. */
FRAMEWORK_API int bio_open_deferred(ByteIOContext* s, const char* address);
/* Flushes pending output, closes the file and resets the stream. 0, or a
 * negative error when the output could not be written. */
FRAMEWORK_API int bio_close(ByteIOContext* s);
/* Closes and resets the stream without finishing its output: a file being
 * written is dropped and whatever had that name stays as it was. */
FRAMEWORK_API void bio_abandon(ByteIOContext* s);
/* Release call used when an adapter over the stream is destroyed: the
 * stream stays open (its owner closes it), pending output is flushed. */
FRAMEWORK_API void bio_release(ByteIOContext* s);

/* whence: 0 from the start, 1 from the current position, 2 from the end.
 * Returns the new position, or -1 on failure (the position is unchanged). */
FRAMEWORK_API int64_t bio_seek(ByteIOContext* s, int64_t offset, int whence);
/* Buffered read: returns the bytes delivered (fewer at the end of the
 * file, 0 there), or 0 when the stream cannot be read. */
FRAMEWORK_API int bio_read(ByteIOContext* s, unsigned char* buffer, int count);
/* Buffered write. A failure becomes visible through bio_flush / bio_close. */
FRAMEWORK_API void bio_write(ByteIOContext* s, const unsigned char* buffer, int count);
FRAMEWORK_API int bio_flush(ByteIOContext* s);
FRAMEWORK_API int64_t bio_tell(ByteIOContext* s);
FRAMEWORK_API int bio_eof(ByteIOContext* s);
/* The handle behind the stream, or NULL while it is closed. */
FRAMEWORK_API URLContext* bio_handle(ByteIOContext* s);

/* Size of the file behind the handle in bytes, or a negative error. */
FRAMEWORK_API int64_t url_size(URLContext* h);
/* Unbuffered read at the handle's own position (the target of the stream's
 * last seek, or the end of what its buffered reads last fetched): bytes
 * delivered, 0 at the end, negative on failure. It does not move the byte
 * stream's own position. */
FRAMEWORK_API int url_read_direct(URLContext* h, unsigned char* buffer, int count);
/* The opened address of the handle. */
FRAMEWORK_API const char* url_filename(URLContext* h);

/* Parameter `index` of the stream's address: index 0 is the text after the
 * "|"; NULL when there is none (or for any other index). */
FRAMEWORK_API const char* url_get_parm(ByteIOContext* s, int index);

FRAMEWORK_EXTERN_C_END
