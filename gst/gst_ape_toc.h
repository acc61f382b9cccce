/* The CUE sheet embedded in a file's tag as a table of contents: one entry
   per track that plays, with its start and stop and its texts. */
#ifndef GST_APE_TOC_H
#define GST_APE_TOC_H

#include <ape/ape.h>
#include <gst/gst.h>

G_BEGIN_DECLS

/* The TOC of `sheet` (read for the stream, at its `rate`); NULL when no
   track of it plays. */
GstToc *gst_ape_toc_from_cuesheet(const ape_cuesheet *sheet, guint rate);

G_END_DECLS

#endif
