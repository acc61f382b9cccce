/* libape byte source over a sink pad in pull mode: the parser opens a
   decoder on it to read what lies at the end of the file (the tags). */
#ifndef GST_APE_PULL_IO_H
#define GST_APE_PULL_IO_H

#include <ape/ape.h>
#include <gst/gst.h>

G_BEGIN_DECLS

typedef struct {
  GstPad *pad;     /* the sink pad, activated in pull mode */
  guint64 size;    /* upstream's size in bytes */
  guint64 position;
} GstApePullIo;

/* Callbacks that read `io` (passed as their user pointer). */
const ape_io *gst_ape_pull_io_callbacks(void);

G_END_DECLS

#endif
