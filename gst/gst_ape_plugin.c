/* The "ape" plug-in: apeparse and apedec, ranked so that decodebin and
   playbin choose them for application/x-ape, and a type finder that names
   tagged APE files so. */
#include <gst/gst.h>

#include "gst_ape_dec.h"
#include "gst_ape_parse.h"
#include "gst_ape_typefind.h"

#ifndef PACKAGE
#define PACKAGE "apeplayer"
#endif

static gboolean plugin_init(GstPlugin *plugin) {
  return gst_element_register(plugin, "apeparse", GST_RANK_PRIMARY + 1, GST_TYPE_APE_PARSE) &&
         gst_element_register(plugin, "apedec", GST_RANK_PRIMARY + 1, GST_TYPE_APE_DEC) &&
         gst_ape_typefind_register(plugin);
}

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, ape, "APE lossless audio: parser and decoder", plugin_init,
                  APE_PLUGIN_VERSION, GST_LICENSE_UNKNOWN, "apeplayer", "local build")
