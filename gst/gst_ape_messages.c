/*
 * Formats text for bus messages: times are cut to whole milliseconds (3723004 ms gives
 * 1:02:03.004), and an empty library detail is passed over.
 */
#include "gst_ape_messages.h"

#include <ape/ape.h>

gchar *gst_ape_format_time(GstClockTime time) {
  guint64 ms = time / GST_MSECOND;
  return g_strdup_printf("%u:%02u:%02u.%03u", (guint)(ms / 3600000), (guint)(ms / 60000 % 60),
                         (guint)(ms / 1000 % 60), (guint)(ms % 1000));
}

const char *gst_ape_error_text(int error) {
  const char *detail = ape_last_error_detail();
  return *detail ? detail : ape_strerror(error);
}
