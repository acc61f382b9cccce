/*
 * Turns each incoming buffer, which holds one compressed APE frame, into one buffer of interleaved
 * PCM. Caps arrive first: their codec_data carries the file header, from which a frame decoder is
 * built and the output format fixed. Each buffer is then mapped to a frame index, decoded into a
 * freshly allocated output buffer and handed to the base class. The decoder, the kept header and
 * the stream info live and die together, so a null decoder means that no usable header has been
 * seen. The failure count lives longer and is cleared only at start.
 */
#include "gst_ape_dec.h"

#include <string.h>

#include "gst_ape_caps.h"
#include "gst_ape_messages.h"
#include "gst_ape_time.h"

GST_DEBUG_CATEGORY_STATIC(ape_dec_debug);
#define GST_CAT_DEFAULT ape_dec_debug

/* Property ids must start at 1 in GObject, so PROP_0 only takes up the zero. */
enum { PROP_0, PROP_FAILED_FRAMES };

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_APE_FRAMED_CAPS));

/* These four formats are the ones audio_format can return; a new bit depth has to be added in both
   places. */
static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { U8, S16LE, S24LE, S32LE }, layout = (string) interleaved, "
                    "rate = (int) [ 1, MAX ], channels = (int) [ 1, 2 ]"));

G_DEFINE_TYPE(GstApeDec, gst_ape_dec, GST_TYPE_AUDIO_DECODER)

static void release(GstApeDec *self) {
  /* Every field is left null or zero, so this may run repeatedly and on an element that never got
     a header: start, stop, finalize and set_format all rely on that. The failure count is left
     alone, so a header change in mid-stream does not lose it. */
  if (self->frames) ape_frame_decoder_free(self->frames);
  self->frames = NULL;
  gst_clear_buffer(&self->header);
  memset(&self->info, 0, sizeof self->info);
}

static GstAudioFormat audio_format(guint bits) {
  switch (bits) {
    case 8: return GST_AUDIO_FORMAT_U8;
    case 16: return GST_AUDIO_FORMAT_S16LE;
    case 24: return GST_AUDIO_FORMAT_S24LE;
    case 32: return GST_AUDIO_FORMAT_S32LE;
    default: return GST_AUDIO_FORMAT_UNKNOWN;
  }
}

/* Accepts caps only if their header yields a decoder and a layout the source pad can carry. After
   a refusal for a bad decoder or layout no decoder remains, and handle_frame answers with
   not-negotiated. */
static gboolean gst_ape_dec_set_format(GstAudioDecoder *base, GstCaps *caps) {
  GstApeDec *self = GST_APE_DEC(base);
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  const GValue *value = gst_structure_get_value(s, "codec_data");
  GstBuffer *header = value && G_VALUE_HOLDS(value, GST_TYPE_BUFFER) ? gst_value_get_buffer(value) : NULL;
  if (!header) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The stream carries no APE header."), (NULL));
    return FALSE;
  }
  /* Caps may be sent again with the same header; keeping the decoder then avoids rebuilding it.
     Sizes are compared first because the byte comparison covers only the old header's length and
     would also match a longer header that begins with it. */
  if (self->frames && self->header && gst_buffer_get_size(header) == gst_buffer_get_size(self->header)) {
    GstMapInfo same;
    gst_buffer_map(self->header, &same, GST_MAP_READ);
    gboolean unchanged = gst_buffer_memcmp(header, 0, same.data, same.size) == 0;
    gst_buffer_unmap(self->header, &same);
    if (unchanged) return TRUE;
  }
  release(self);

  GstMapInfo map;
  if (!gst_buffer_map(header, &map, GST_MAP_READ)) return FALSE;
  int error = APE_OK;
  self->frames = ape_frame_decoder_new(map.data, map.size, 0, 0, &error);
  gst_buffer_unmap(header, &map);
  if (!self->frames) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The APE header cannot be used: %s.", gst_ape_error_text(error)), (NULL));
    return FALSE;
  }
  /* The reference keeps these bytes for the comparison with the next caps. */
  self->header = gst_buffer_ref(header);
  ape_frame_decoder_get_info(self->frames, &self->info);

  GstAudioFormat format = audio_format(self->info.bits_per_sample);
  /* The nonzero checks matter later: frame_of divides by blocks_per_frame, and the time
     conversions divide by the sample rate. */
  if (format == GST_AUDIO_FORMAT_UNKNOWN || self->info.channels < 1 || self->info.channels > 2 ||
      self->info.sample_rate == 0 || self->info.blocks_per_frame == 0) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("The APE stream's layout is not supported (%u channels of %u bits at %u Hz).",
                                             self->info.channels, self->info.bits_per_sample, self->info.sample_rate),
                      (NULL));
    release(self);
    return FALSE;
  }
  static const GstAudioChannelPosition mono[] = {GST_AUDIO_CHANNEL_POSITION_MONO};
  static const GstAudioChannelPosition stereo[] = {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
                                                   GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT};
  gst_audio_info_set_format(&self->audio, format, (gint)self->info.sample_rate, (gint)self->info.channels,
                            self->info.channels == 1 ? mono : stereo);
  return gst_audio_decoder_set_output_format(base, &self->audio);
}

/* The frame a buffer holds: apeparse sets its first block as the buffer's
   offset; without one, its time tells. */
static gboolean frame_of(GstApeDec *self, GstBuffer *buffer, guint32 *frame) {
  /* An offset counts only if it is an exact multiple of the frame length; any other falls through
     to the timestamp. Half a frame is added to the block found from a time, so rounding cannot
     land in the frame before: with 73728 blocks per frame, a time giving 73727 becomes 110591, and
     the division yields frame 1 rather than 0. */
  guint64 block;
  if (GST_BUFFER_OFFSET_IS_VALID(buffer) && GST_BUFFER_OFFSET(buffer) % self->info.blocks_per_frame == 0)
    block = GST_BUFFER_OFFSET(buffer);
  else if (GST_BUFFER_PTS_IS_VALID(buffer))
    block = gst_util_uint64_scale_round(GST_BUFFER_PTS(buffer), self->info.sample_rate, GST_SECOND) +
            self->info.blocks_per_frame / 2;
  else
    return FALSE;
  guint64 k = block / self->info.blocks_per_frame;
  /* Also keeps the narrowing to 32 bits below from losing anything, provided total_frames fits in
     them. */
  if (k >= self->info.total_frames) return FALSE;
  *frame = (guint32)k;
  return TRUE;
}

static GstFlowReturn gst_ape_dec_handle_frame(GstAudioDecoder *base, GstBuffer *buffer) {
  GstApeDec *self = GST_APE_DEC(base);
  if (!buffer) return GST_FLOW_OK; /* nothing is held back */
  if (!self->frames) return GST_FLOW_NOT_NEGOTIATED;
  GstFlowReturn ret = GST_FLOW_OK;
  guint32 frame;
  if (!frame_of(self, buffer, &frame)) {
    GST_AUDIO_DECODER_ERROR(self, 1, STREAM, DECODE, ("A buffer that is not one of the file's frames was dropped."),
                            ("offset %" G_GUINT64_FORMAT, GST_BUFFER_OFFSET(buffer)), ret);
    /* Finishing with no output tells the base class that this input is used up; without it the
       input would stay pending. */
    if (ret == GST_FLOW_OK) ret = gst_audio_decoder_finish_frame(base, NULL, 1);
    return ret;
  }
  /* The length is asked for by frame index, since a frame may be shorter than blocks_per_frame. */
  const guint32 blocks = ape_frame_decoder_frame_blocks(self->frames, frame);
  const gsize bytes = (gsize)blocks * self->info.block_align;
  GstBuffer *out = gst_audio_decoder_allocate_output_buffer(base, bytes);
  GstMapInfo in_map, out_map;
  if (!gst_buffer_map(buffer, &in_map, GST_MAP_READ)) {
    gst_buffer_unref(out);
    return GST_FLOW_ERROR;
  }
  if (!gst_buffer_map(out, &out_map, GST_MAP_WRITE)) {
    gst_buffer_unmap(buffer, &in_map);
    gst_buffer_unref(out);
    return GST_FLOW_ERROR;
  }
  ape_frame_failure failure;
  memset(&failure, 0, sizeof failure);
  int64_t decoded = ape_frame_decoder_decode(self->frames, frame, in_map.data, in_map.size, out_map.data, &failure);
  gst_buffer_unmap(buffer, &in_map);
  if (decoded < 0 && decoded != APE_ERROR_FRAME) {
    /* The library could not even try: the frame still keeps its length, as
       the silence the library writes for a failed frame (0x7F for 8-bit). */
    memset(out_map.data, self->info.bits_per_sample == 8 ? 0x7F : 0, bytes);
    failure.text = ape_strerror((int)decoded);
  }
  gst_buffer_unmap(out, &out_map);

  if (decoded < 0) {
    /* The application may read the property from another thread while frames are being decoded. */
    GST_OBJECT_LOCK(self);
    ++self->failed_frames;
    GST_OBJECT_UNLOCK(self);
    const GstClockTime at = gst_ape_blocks_to_time((guint64)frame * self->info.blocks_per_frame, self->info.sample_rate);
    const GstClockTime length = gst_ape_blocks_to_time(blocks, self->info.sample_rate);
    gchar *at_text = gst_ape_format_time(at), *length_text = gst_ape_format_time(length);
    const char *reason = failure.text ? failure.text : ape_strerror((int)decoded);
    /* Counted against max-errors (past it the base class posts the error);
       within it the warning goes on the bus here. */
    GST_AUDIO_DECODER_ERROR(self, 1, STREAM, DECODE,
                            ("Frame %u at %s is damaged and plays as %s of silence.", frame, at_text, length_text),
                            ("%s", reason), ret);
    /* With max-errors at -1, as set in init, ret stays OK here and the warning is posted for each
       damaged frame. */
    if (ret == GST_FLOW_OK)
      GST_ELEMENT_WARNING(self, STREAM, DECODE,
                          ("Frame %u at %s is damaged and plays as %s of silence.", frame, at_text, length_text),
                          ("%s", reason));
    /* Freed before the early return, so both ways out release the texts. */
    g_free(at_text);
    g_free(length_text);
    if (ret != GST_FLOW_OK) {
      gst_buffer_unref(out);
      return ret;
    }
  } else if ((guint64)decoded < blocks) {
    /* Fewer blocks than announced: the buffer is cut to what was written. With 4 bytes per block,
       1000 blocks decoded out of 1024 leave 4000 bytes. */
    gst_buffer_resize(out, 0, (gssize)((gsize)decoded * self->info.block_align));
  }
  /* The base class takes over the output buffer, so it must not be touched or unreferenced after
     this call. */
  return gst_audio_decoder_finish_frame(base, out, 1);
}

static gboolean gst_ape_dec_start(GstAudioDecoder *base) {
  GstApeDec *self = GST_APE_DEC(base);
  release(self);
  self->failed_frames = 0;
  return TRUE;
}

static gboolean gst_ape_dec_stop(GstAudioDecoder *base) {
  release(GST_APE_DEC(base));
  return TRUE;
}

static void gst_ape_dec_get_property(GObject *object, guint id, GValue *value, GParamSpec *param) {
  GstApeDec *self = GST_APE_DEC(object);
  switch (id) {
    case PROP_FAILED_FRAMES:
      GST_OBJECT_LOCK(self);
      g_value_set_uint64(value, self->failed_frames);
      GST_OBJECT_UNLOCK(self);
      break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param); break;
  }
}

static void gst_ape_dec_finalize(GObject *object) {
  release(GST_APE_DEC(object));
  /* The parent's finalize must come last, as it frees the instance. */
  G_OBJECT_CLASS(gst_ape_dec_parent_class)->finalize(object);
}

static void gst_ape_dec_class_init(GstApeDecClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstAudioDecoderClass *decoder_class = GST_AUDIO_DECODER_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(ape_dec_debug, "apedec", 0, "APE audio decoder");

  /* No setter is installed because the only property is read-only. */
  object_class->get_property = gst_ape_dec_get_property;
  object_class->finalize = gst_ape_dec_finalize;
  g_object_class_install_property(
      object_class, PROP_FAILED_FRAMES,
      g_param_spec_uint64("failed-frames", "Failed frames",
                          "Frames that failed their check since the element started; each played as silence of its "
                          "full length (set max-errors to stop at the first)",
                          0, G_MAXUINT64, 0, G_PARAM_READABLE | G_PARAM_STATIC_STRINGS));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "APE audio decoder", "Codec/Decoder/Audio",
      "Decodes APE lossless audio of every file version and compression level into PCM; a damaged frame plays as "
      "silence of its full length with a warning",
      "APE player project");

  decoder_class->start = gst_ape_dec_start;
  decoder_class->stop = gst_ape_dec_stop;
  decoder_class->set_format = gst_ape_dec_set_format;
  decoder_class->handle_frame = gst_ape_dec_handle_frame;
}

static void gst_ape_dec_init(GstApeDec *self) {
  GstAudioDecoder *base = GST_AUDIO_DECODER(self);
  /* The base class then refuses data that arrives before caps, as there would be no header to
     decode it with. */
  gst_audio_decoder_set_needs_format(base, TRUE);
  /* Accept-caps queries are answered by the pad's default handler, and the flag on the next line
     makes it check against the template alone. */
  gst_audio_decoder_set_use_default_pad_acceptcaps(base, TRUE);
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_AUDIO_DECODER_SINK_PAD(base));
  /* Every damaged frame is tolerated: it keeps its length as silence. */
  gst_audio_decoder_set_max_errors(base, -1);
}
