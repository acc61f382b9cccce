/* Blocks (one sample per channel) and stream time. */
#ifndef GST_APE_TIME_H
#define GST_APE_TIME_H

#include <gst/gst.h>

G_BEGIN_DECLS

/* When block `block` starts, rounded down as GStreamer's audio classes
   count: buffer timestamps, durations, stops. */
static inline GstClockTime gst_ape_blocks_to_time(guint64 block, guint rate) {
  return gst_util_uint64_scale(block, GST_SECOND, rate);
}

/* A time that lands on block `block` exactly (rounded up, so that the
   block at it, rounded down, is `block`): seek targets, the starts of the
   table of contents' entries. */
static inline GstClockTime gst_ape_seek_time(guint64 block, guint rate) {
  return gst_util_uint64_scale_ceil(block, GST_SECOND, rate);
}

/* The block that plays at time `time`. */
static inline guint64 gst_ape_time_to_blocks(GstClockTime time, guint rate) {
  return gst_util_uint64_scale(time, rate, GST_SECOND);
}

G_END_DECLS

#endif
