/* apedec: decodes the frames apeparse cuts into PCM; a damaged frame plays
   as silence of its full length and is reported. */
#ifndef GST_APE_DEC_H
#define GST_APE_DEC_H

#include <ape/ape.h>
#include <gst/audio/gstaudiodecoder.h>
#include <gst/gst.h>

G_BEGIN_DECLS

#define GST_TYPE_APE_DEC (gst_ape_dec_get_type())
G_DECLARE_FINAL_TYPE(GstApeDec, gst_ape_dec, GST, APE_DEC, GstAudioDecoder)

struct _GstApeDec {
  GstAudioDecoder parent;

  ape_frame_decoder *frames;
  GstBuffer *header; /* the codec_data the decoder was made from */
  ape_stream_info info;
  GstAudioInfo audio;
  guint64 failed_frames; /* read-only property */
};

G_END_DECLS

#endif
