/* A type finder for APE files that wins over the ID3v2 and APE-tag type
   finders: a tagged APE file (its tag at the end, or an ID3v2 tag before
   it) is application/x-ape, so decodebin needs no tag demuxer and the
   parser reads the tags itself. */
#ifndef GST_APE_TYPEFIND_H
#define GST_APE_TYPEFIND_H

#include <gst/gst.h>

G_BEGIN_DECLS

gboolean gst_ape_typefind_register(GstPlugin *plugin);

G_END_DECLS

#endif
