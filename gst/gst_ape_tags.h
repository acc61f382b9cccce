/* The items of an APE tag (or an ID3v1 tag) as a GstTagList. */
#ifndef GST_APE_TAGS_H
#define GST_APE_TAGS_H

#include <ape/ape.h>
#include <gst/gst.h>

G_BEGIN_DECLS

/* The tag list of `tag` (NULL: an empty list); never NULL. */
GstTagList *gst_ape_tags_to_tag_list(const ape_tag *tag);

/* The stream's own tags: codec, level and version, average bitrate. */
GstTagList *gst_ape_tags_for_stream(const ape_stream_info *info);

/* `bytes` as UTF-8: kept when valid, otherwise read as Windows-1252 (what
   older taggers and rippers wrote). NULL only when conversion fails. */
gchar *gst_ape_text_to_utf8(const gchar *bytes, gssize size);

G_END_DECLS

#endif
