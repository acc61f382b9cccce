/* The CUE sheet embedded in a file's tag as a table of contents: one entry
   per audio track, with its start and stop and its title and performer. */
#ifndef GST_APE_TOC_H
#define GST_APE_TOC_H

#include <gst/gst.h>

G_BEGIN_DECLS

/* The TOC of `sheet` (UTF-8) for a stream of `total_blocks` blocks at
   `rate`; NULL when the sheet cannot be read or lists no track inside the
   stream. */
GstToc *gst_ape_toc_from_cuesheet(const gchar *sheet, guint rate, guint64 total_blocks);

G_END_DECLS

#endif
