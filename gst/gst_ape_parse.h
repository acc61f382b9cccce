/* apeparse: cuts an APE file into its frames for apedec, and tells the
   stream's format, duration, seek points, tags and table of contents. */
#ifndef GST_APE_PARSE_H
#define GST_APE_PARSE_H

#include <ape/ape.h>
#include <gst/base/gstbaseparse.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_APE_PARSE (gst_ape_parse_get_type())
G_DECLARE_FINAL_TYPE(GstApeParse, gst_ape_parse, GST, APE_PARSE, GstBaseParse)

struct _GstApeParse {
  GstBaseParse parent;

  /* Properties. */
  gboolean read_tags;

  /* The stream, known once its header has been read. */
  ape_frame_decoder *frames; /* for the frames' places and lengths */
  ape_stream_info info;
  guint64 first_frame;       /* file offset of frame 0 */
  guint64 max_frame_bytes;   /* longest frame taken before it counts as damaged */
  guint64 upstream_bytes;    /* 0 when unknown */
  guint32 next_frame;        /* the frame expected next, for the common case */
  GstToc *toc;
  gboolean toc_pending;
  guint32 cut_frame;         /* the frame a cut falls in; G_MAXUINT32 when none is known */
  gboolean cut_reported;
  gboolean indexed;          /* the frames are in the base class's seek index */
};

G_END_DECLS

#endif
