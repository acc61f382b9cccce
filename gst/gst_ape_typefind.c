#include "gst_ape_typefind.h"

#include <string.h>

/* Above the ID3v2 and APE-tag type finders, which run first otherwise. It
   suggests nothing but APE files. */
#define APE_TYPEFIND_RANK (GST_RANK_PRIMARY + 110)

/* Zero bytes after an ID3v2 tag without footer, skipped before the magic. */
#define MAX_PADDING 4096

static GstStaticCaps ape_caps = GST_STATIC_CAPS("application/x-ape");

static void ape_type_find(GstTypeFind *tf, gpointer user_data) {
  const guint8 *head = gst_type_find_peek(tf, 0, 10);
  if (!head) return;
  guint64 at = 0;
  if (memcmp(head, "ID3", 3) == 0) {
    if ((head[6] | head[7] | head[8] | head[9]) & 0x80) return;
    guint64 body = (guint64)head[6] << 21 | (guint64)head[7] << 14 | (guint64)head[8] << 7 | head[9];
    gboolean footer = (head[5] & 0x10) != 0;
    at = body + (footer ? 20 : 10);
    if (!footer) {
      for (guint64 end = at + MAX_PADDING; at < end; ++at) {
        const guint8 *b = gst_type_find_peek(tf, (gint64)at, 1);
        if (!b || *b != 0) break;
      }
    }
  }
  const guint8 *magic = gst_type_find_peek(tf, (gint64)at, 6);
  if (!magic || memcmp(magic, "MAC ", 4) != 0) return;
  gst_type_find_suggest(tf, GST_TYPE_FIND_MAXIMUM, gst_static_caps_get(&ape_caps));
}

gboolean gst_ape_typefind_register(GstPlugin *plugin) {
  return gst_type_find_register(plugin, "apefile", APE_TYPEFIND_RANK, ape_type_find, "ape",
                                gst_static_caps_get(&ape_caps), NULL, NULL);
}
