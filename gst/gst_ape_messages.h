/* Pieces of the elements' messages on the bus. */
#ifndef GST_APE_MESSAGES_H
#define GST_APE_MESSAGES_H

#include <gst/gst.h>

G_BEGIN_DECLS

/* `time` as H:MM:SS.mmm; g_free() it. */
gchar *gst_ape_format_time(GstClockTime time);

/* Why the library's last call on this thread failed with `error`: its
   detail when it gave one, else the error's own text. */
const char *gst_ape_error_text(int error);

G_END_DECLS

#endif
