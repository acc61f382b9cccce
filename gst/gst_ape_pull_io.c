/*
 * Lets the APE library read a file through a sink pad in pull mode. The callbacks share one
 * GstApePullIo, whose position pull_read advances by the bytes it got and pull_seek sets.
 */
#include "gst_ape_pull_io.h"

#include <string.h>

static int64_t pull_read(void *user, void *buffer, size_t size) {
  GstApePullIo *io = user;
  /* The end of the file gives 0 and a failed pull -1. A call may return fewer bytes than asked, at
     most 4 MiB. */
  if (io->position >= io->size || size == 0) return 0;
  guint64 want = MIN((guint64)size, io->size - io->position);
  /* Bounded pulls: a source may refuse very large ranges. */
  want = MIN(want, (guint64)(4u << 20));
  GstBuffer *buf = NULL;
  if (gst_pad_pull_range(io->pad, io->position, (guint)want, &buf) != GST_FLOW_OK) return -1;
  gsize got = gst_buffer_extract(buf, 0, buffer, (gsize)want);
  gst_buffer_unref(buf);
  io->position += got;
  return (int64_t)got;
}

static int pull_seek(void *user, int64_t offset, int whence) {
  GstApePullIo *io = user;
  int64_t base = whence == APE_SEEK_SET ? 0 : whence == APE_SEEK_CUR ? (int64_t)io->position : (int64_t)io->size;
  /* Checked before adding, because signed overflow is undefined in C. */
  if (offset > 0 && base > G_MAXINT64 - offset) return -1;
  int64_t target = base + offset;
  if (target < 0) return -1;
  io->position = (guint64)target;
  return 0;
}

static int64_t pull_tell(void *user) { return (int64_t)((GstApePullIo *)user)->position; }

static int64_t pull_size(void *user) { return (int64_t)((GstApePullIo *)user)->size; }

const ape_io *gst_ape_pull_io_callbacks(void) {
  static const ape_io callbacks = {pull_read, pull_seek, pull_tell, pull_size};
  return &callbacks;
}
