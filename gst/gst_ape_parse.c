/*
 * Splits an APE file into timestamped frames on top of GstBaseParse. Until `frames` is set,
 * handle_frame gives the collected bytes to parse_header, which makes the frame decoder, sets the
 * caps and duration, and has the end of the file inspected if random access is possible. After
 * that, handle_frame matches the current file offset to a frame and skips bytes, asks for more, or
 * hands the frame over. Seek index and TOC wait for the first frame pushed. Queries, conversions
 * and seeks use the same frame table, and fall back to the base class before the header is known.
 * reset() clears the stream's state between runs.
 */
#include "gst_ape_parse.h"

#include <string.h>

#include "gst_ape_caps.h"
#include "gst_ape_messages.h"
#include "gst_ape_pull_io.h"
#include "gst_ape_tags.h"
#include "gst_ape_time.h"
#include "gst_ape_toc.h"

GST_DEBUG_CATEGORY_STATIC(ape_parse_debug);
#define GST_CAT_DEFAULT ape_parse_debug

/* Headers (leading ID3v2 tag, seek tables, stored WAV header) longer than
   this are refused rather than buffered. */
#define MAX_HEADER_BYTES (64u << 20)

/* PROP_0 holds the place of id 0, which GObject does not allow for a property. */
enum { PROP_0, PROP_READ_TAGS };

static GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("application/x-ape"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS(GST_APE_FRAMED_CAPS));

G_DEFINE_TYPE(GstApeParse, gst_ape_parse, GST_TYPE_BASE_PARSE)

static void reset(GstApeParse *self) {
  /* Runs at start, at stop and at finalize, so it must be repeatable: each owned pointer is
     released and then set to NULL. `read_tags` is left alone because it is a setting of the
     application and outlives the stream. */
  if (self->frames) ape_frame_decoder_free(self->frames);
  self->frames = NULL;
  memset(&self->info, 0, sizeof self->info);
  self->first_frame = 0;
  self->max_frame_bytes = 0;
  self->upstream_bytes = 0;
  self->next_frame = 0;
  if (self->toc) gst_toc_unref(self->toc);
  self->toc = NULL;
  self->toc_pending = FALSE;
  /* The largest value means "no cut known": the `k >= cut_frame` test in handle_frame then holds
     for no frame of the file. */
  self->cut_frame = G_MAXUINT32;
  self->cut_reported = FALSE;
  self->indexed = FALSE;
}

/* Frame `frame`'s first byte and the bytes to hand over (0: up to the end). */
static gboolean frame_span(GstApeParse *self, guint32 frame, guint64 *offset, guint64 *size) {
  return ape_frame_decoder_frame_span(self->frames, frame, offset, size) == APE_OK;
}

/* The cast makes the product 64-bit; frame number times blocks per frame can pass 32 bits in a
   long file. */
static GstClockTime frame_time(GstApeParse *self, guint32 frame) {
  return gst_ape_blocks_to_time((guint64)frame * self->info.blocks_per_frame, self->info.sample_rate);
}

/* The frame whose bytes hold file offset `offset` (the last frame starting
   at or before it; frame 0 for the header's bytes). */
static guint32 frame_at_offset(GstApeParse *self, guint64 offset) {
  /* Binary search: frame `low` starts at or before the offset (or is 0), and `high` starts after
     it or is the frame count. With 10 frames and an offset inside frame 3, the probes 5, 2, 3, 4
     narrow the range to 3..4 and give 3. It relies on frame starts rising with the frame number. A
     frame whose span cannot be told counts as lying after the offset. */
  guint32 low = 0, high = self->info.total_frames;
  while (high - low > 1) {
    guint32 mid = low + (high - low) / 2;
    guint64 start, size;
    if (!frame_span(self, mid, &start, &size) || start > offset)
      high = mid;
    else
      low = mid;
  }
  /* Without frames the loop does not run and the answer is 0, so callers still have to check the
     result with frame_span. */
  return low;
}

/* Times past the end give the last frame, so the result is a valid index whenever there are
   frames. With 73728 blocks per frame at 44100 Hz, 5 s is block 220500, which lies in frame 2
   (blocks 147456 to 221183). */
static guint32 frame_at_time(GstApeParse *self, GstClockTime time) {
  guint64 block = gst_ape_time_to_blocks(time, self->info.sample_rate);
  guint64 frame = self->info.blocks_per_frame ? block / self->info.blocks_per_frame : 0;
  return self->info.total_frames ? (guint32)MIN(frame, (guint64)self->info.total_frames - 1) : 0;
}

/* With random access: where the file is cut short, and the tags at its end
   (with the TOC of an embedded sheet). NULL when there are none to tell. */
static GstTagList *inspect_file(GstApeParse *self) {
  GstPad *sink = GST_BASE_PARSE_SINK_PAD(self);
  /* Reading the end of the file needs a pad in pull mode and a known size, since the callbacks
     measure seeks from the end by that size. */
  if (GST_PAD_MODE(sink) != GST_PAD_MODE_PULL || self->upstream_bytes == 0) return NULL;
  /* `io` lives on this stack frame and the decoder reads through it, so the decoder has to be
     closed before returning. */
  GstApePullIo io = {sink, self->upstream_bytes, 0};
  int error = APE_OK;
  ape_decoder *decoder =
      ape_decoder_open_io(gst_ape_pull_io_callbacks(), &io, self->read_tags ? 0 : APE_OPEN_NO_TAGS, &error);
  if (!decoder) {
    GST_DEBUG_OBJECT(self, "file not inspected: %s", ape_strerror(error));
    return NULL;
  }
  ape_file_state state;
  if (ape_decoder_get_file_state(decoder, &state) == APE_OK && state.truncated)
    self->cut_frame = state.first_lost_frame;
  const ape_tag *tag = ape_decoder_tag(decoder);
  /* The tag is fetched from the decoder, so everything made from it is built before the decoder is
     closed. */
  GstTagList *list = tag ? gst_ape_tags_to_tag_list(tag) : NULL;
  /* Stays APE_OK when there is no tag, which keeps the warning further down quiet.
     APE_ERROR_OUT_OF_RANGE is passed over in silence too; other errors are told to the user, but
     playback goes on. */
  int sheet_status = APE_OK;
  ape_cuesheet *sheet = tag ? ape_decoder_cuesheet(decoder, &sheet_status) : NULL;
  if (sheet) {
    for (size_t i = 0; i < ape_cuesheet_warning_count(sheet); ++i)
      GST_DEBUG_OBJECT(self, "embedded CUE sheet: %s", ape_cuesheet_warning(sheet, i));
    self->toc = gst_ape_toc_from_cuesheet(sheet, self->info.sample_rate);
    /* The TOC is only noted here. It goes out with the first frame, from pre_push_frame. */
    self->toc_pending = self->toc != NULL;
    if (!self->toc)
      GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The embedded CUE sheet lists no track that plays."), (NULL));
    ape_cuesheet_free(sheet);
  } else if (sheet_status != APE_ERROR_OUT_OF_RANGE && sheet_status != APE_OK) {
    GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The embedded CUE sheet cannot be read."),
                        ("%s", ape_last_error_detail()));
  }
  ape_decoder_close(decoder);
  return list;
}

/* The header bytes travel to the decoder as codec_data. They are copied, because `header` points
   into a buffer that is mapped only while handle_frame runs. The caps hold their own reference to
   the copy, and the pad does not take over the caps, so both are released here. */
static void set_src_caps(GstApeParse *self, const guint8 *header, gsize size) {
  GstBuffer *codec_data = gst_buffer_new_memdup(header, size);
  GstCaps *caps = gst_caps_new_simple(
      "application/x-ape", "framed", G_TYPE_BOOLEAN, TRUE, "rate", G_TYPE_INT, (gint)self->info.sample_rate,
      "channels", G_TYPE_INT, (gint)self->info.channels, "depth", G_TYPE_INT, (gint)self->info.bits_per_sample,
      "version", G_TYPE_INT, (gint)self->info.version, "compression-level", G_TYPE_INT,
      (gint)self->info.compression_level, "codec_data", GST_TYPE_BUFFER, codec_data, NULL);
  gst_buffer_unref(codec_data);
  gst_pad_set_caps(GST_BASE_PARSE_SRC_PAD(self), caps);
  gst_caps_unref(caps);
}

/* Reads the header from the first bytes: caps, duration, seek points, tags.
   GST_FLOW_OK with *skipsize 0 when more bytes are needed. */
static GstFlowReturn parse_header(GstApeParse *self, GstBaseParseFrame *frame, const guint8 *data, gsize size,
                                  gint *skipsize) {
  GstBaseParse *base = GST_BASE_PARSE(self);
  /* The frame table is built from the file's first bytes, so parsing cannot begin in the middle of
     a stream. */
  if (frame->offset != 0) {
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The stream does not start at the beginning of an APE file."), (NULL));
    return GST_FLOW_ERROR;
  }
  guint64 header_bytes = 0;
  int status = ape_header_size(data, size, &header_bytes);
  if (status == APE_ERROR_NOT_APE) {
    GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("This is not an APE file."), (NULL));
    return GST_FLOW_ERROR;
  }
  if (status != APE_OK && status != APE_ERROR_TRUNCATED) {
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The APE header cannot be read: %s.", ape_strerror(status)), (NULL));
    return GST_FLOW_ERROR;
  }
  /* Truncated means that the header's length is not yet known; otherwise the length is known but
     not all of it has arrived. Both wait for more bytes unless the stream has ended. */
  if (status == APE_ERROR_TRUNCATED || header_bytes > size) {
    if (GST_BASE_PARSE_DRAINING(self)) {
      /* Junk before the header is skipped, so the end alone tells a file
         that is not APE from one cut inside its header. */
      GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE,
                        ("This is not an APE file, or it ends inside its header: no whole APE header in its %"
                         G_GSIZE_FORMAT " bytes.", size),
                        (NULL));
      return GST_FLOW_ERROR;
    }
    /* Asks for at least 4096 bytes more than now, so each round makes progress even while the
       length is unknown: 32 bytes collected with no length yet gives 4128. A known header of 10000
       bytes is asked for in one step. */
    guint64 need = MAX(header_bytes, (guint64)size + 4096);
    if (need > MAX_HEADER_BYTES) {
      GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The APE header is longer than %u MiB.", MAX_HEADER_BYTES >> 20),
                        (NULL));
      return GST_FLOW_ERROR;
    }
    gst_base_parse_set_min_frame_size(base, (guint)need);
    /* *skipsize is untouched here, so the base class keeps the bytes and calls again with a longer
       buffer from the same offset. */
    return GST_FLOW_OK;
  }

  /* When upstream cannot tell its size, `upstream_bytes` stays 0 and the checks against the end of
     the file are left out. */
  gint64 upstream = 0;
  if (gst_pad_peer_query_duration(GST_BASE_PARSE_SINK_PAD(self), GST_FORMAT_BYTES, &upstream) && upstream > 0)
    self->upstream_bytes = (guint64)upstream;
  int error = APE_OK;
  self->frames = ape_frame_decoder_new(data, (size_t)header_bytes, self->upstream_bytes, 0, &error);
  if (!self->frames) {
    if (error == APE_ERROR_UNSUPPORTED)
      GST_ELEMENT_ERROR(self, STREAM, CODEC_NOT_FOUND, ("This APE file cannot be played: %s.", gst_ape_error_text(error)),
                        (NULL));
    else
      GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The APE header is damaged: %s.", gst_ape_error_text(error)), (NULL));
    return GST_FLOW_ERROR;
  }
  ape_frame_decoder_get_info(self->frames, &self->info);
  guint64 first_size = 0;
  /* Later code divides by these values and looks up frame 0, so a stream lacking any of them stops
     here. */
  if (self->info.total_frames == 0 || self->info.sample_rate == 0 || self->info.blocks_per_frame == 0 ||
      !frame_span(self, 0, &self->first_frame, &first_size)) {
    GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The APE file holds no audio."), (NULL));
    return GST_FLOW_ERROR;
  }
  /* A frame is never much longer than its PCM; a span past that comes from a
     damaged seek table and is cut there (the frame then fails its check). */
  self->max_frame_bytes = (guint64)self->info.blocks_per_frame * self->info.block_align * 2 + (1u << 20);
  GST_INFO_OBJECT(self, "version %u level %u, %u Hz, %u channels, %u bits, %" G_GUINT64_FORMAT " blocks in %u frames",
                  self->info.version, self->info.compression_level, self->info.sample_rate, self->info.channels,
                  self->info.bits_per_sample, self->info.total_blocks, self->info.total_frames);

  /* Caps have to be on the source pad before the first frame is pushed, and the tags and index
     build on the `info` read above. */
  set_src_caps(self, data, (gsize)header_bytes);
  GstClockTime duration = gst_ape_blocks_to_time(self->info.total_blocks, self->info.sample_rate);
  /* The duration comes from the header's block count; the interval of 0 tells the base class not
     to replace it with its own estimates. */
  gst_base_parse_set_duration(base, GST_FORMAT_TIME, (gint64)duration, 0);
  if (self->info.average_bitrate) gst_base_parse_set_average_bitrate(base, self->info.average_bitrate * 1000u);
  /* Frames as the unit of time: with one frame of lead-in, an exact seek
     starts at the frame that holds its target (found in the index) and the
     decoder clips to the sample, without scanning. */
  gst_base_parse_set_frame_rate(base, self->info.sample_rate, self->info.blocks_per_frame, 1, 0);

  /* Tags derived from the stream come first, then those at the end of the file replace any with
     the same name. */
  GstTagList *tags = gst_ape_tags_for_stream(&self->info);
  GstTagList *end_tags = inspect_file(self);
  if (end_tags) {
    gst_tag_list_insert(tags, end_tags, GST_TAG_MERGE_REPLACE);
    gst_tag_list_unref(end_tags);
  }
  gst_base_parse_merge_tags(base, tags, GST_TAG_MERGE_REPLACE);
  gst_tag_list_unref(tags);

  *skipsize = (gint)MIN(self->first_frame, (guint64)G_MAXINT);
  /* The header itself is skipped, not pushed, so the next call starts at frame 0. Its length is
     asked for at once; a length of 0 means that the frame runs to the end of the stream, and 4096
     bytes serve as a first step. */
  gst_base_parse_set_min_frame_size(base, (guint)MIN(first_size ? first_size : 4096, (guint64)G_MAXUINT));
  return GST_FLOW_OK;
}

/* The file ends before frame `frame` does: what came before it has been
   played; say once what is lost. */
static void report_cut(GstApeParse *self, guint32 frame) {
  /* Skipped bytes can bring handle_frame back here several times, hence the flag. reset() clears
     it for the next stream. */
  if (self->cut_reported) return;
  self->cut_reported = TRUE;
  GstClockTime at = frame_time(self, frame);
  /* What is lost counts from the start of the cut frame, since that frame is dropped whole: a cut
     in a frame at 9:00 of a 10:00 file reports one minute missing. */
  GstClockTime lost = gst_ape_blocks_to_time(self->info.total_blocks, self->info.sample_rate) - at;
  gchar *at_text = gst_ape_format_time(at), *lost_text = gst_ape_format_time(lost);
  GST_ELEMENT_WARNING(self, STREAM, DECODE,
                      ("The file is cut short: it ends in frame %u of %u (at %s); %s of audio are missing.", frame,
                       self->info.total_frames, at_text, lost_text),
                      (NULL));
  g_free(at_text);
  g_free(lost_text);
}

/* Each call ends in one of three ways. GST_FLOW_OK with *skipsize set drops that many bytes;
   GST_FLOW_OK with *skipsize left at 0 waits for more, usually after raising the minimum frame
   size; gst_base_parse_finish_frame() pushes a frame and consumes its bytes. */
static GstFlowReturn gst_ape_parse_handle_frame(GstBaseParse *base, GstBaseParseFrame *frame, gint *skipsize) {
  GstApeParse *self = GST_APE_PARSE(base);
  GstMapInfo map;
  if (!gst_buffer_map(frame->buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  if (!self->frames) {
    GstFlowReturn ret = parse_header(self, frame, map.data, map.size, skipsize);
    gst_buffer_unmap(frame->buffer, &map);
    return ret;
  }
  /* From here on only the number of bytes matters; the audio data is not looked at. */
  const gsize available = map.size;
  gst_buffer_unmap(frame->buffer, &map);

  const guint64 offset = frame->offset;
  /* In order, the next frame is the expected one and no search is needed. After a seek or a skip
     its start differs from the offset, and the frame is looked up by offset. */
  guint32 k = self->next_frame;
  guint64 start = 0, span = 0;
  if (k >= self->info.total_frames || !frame_span(self, k, &start, &span) || start != offset) {
    k = frame_at_offset(self, offset);
    if (!frame_span(self, k, &start, &span)) return GST_FLOW_ERROR;
  }
  guint64 next_start = 0, next_span = 0;
  const gboolean has_next = k + 1 < self->info.total_frames && frame_span(self, k + 1, &next_start, &next_span);

  /* With frames at 5000 and 9000, an offset of 6000 finds the first of them and skips 3000 bytes.
     An offset before `start` occurs for frame 0 alone, since the search gives any other frame only
     if it starts at or before the offset. Bytes after the last frame are dropped as they come. */
  if (start != offset) {
    /* Not at a frame's start (a byte seek, the header, the tags after the
       audio): go to the next frame, or past the end of the frames. */
    if (offset < start) {
      *skipsize = (gint)MIN(start - offset, (guint64)G_MAXINT);
    } else if (has_next && next_start > offset) {
      *skipsize = (gint)MIN(next_start - offset, (guint64)G_MAXINT);
    } else if (!has_next && span == 0) {
      /* Inside the last frame, whose end is unknown. */
      *skipsize = (gint)available;
    } else if (!has_next && offset < start + span) {
      *skipsize = (gint)MIN(start + span - offset, (guint64)available);
    } else {
      *skipsize = (gint)available;
    }
    return GST_FLOW_OK;
  }

  if (k >= self->cut_frame) {
    /* Known from the file's size: this frame is cut, nothing after it is there. */
    report_cut(self, k);
    *skipsize = (gint)available;
    return GST_FLOW_OK;
  }
  guint64 need = span;
  if (need == 0) {
    /* The last frame runs to the end of the stream. */
    if (!GST_BASE_PARSE_DRAINING(self)) {
      /* With no known end, the wait grows by 64 KiB at a time, from 100000 bytes to 165536 for
         instance, until the stream ends or the longest accepted frame is collected. */
      gst_base_parse_set_min_frame_size(base, (guint)MIN((guint64)available + 65536, self->max_frame_bytes));
      if (available < self->max_frame_bytes) return GST_FLOW_OK;
    }
    /* Since `need` equals what is there, or is cut below it by the limit that follows, this frame
       cannot fall into the shortage case. */
    need = available;
  }
  need = MIN(need, self->max_frame_bytes);
  /* The last frame's bytes are whole words and may end up to three bytes
     past the end of a file without a tag. */
  if (self->upstream_bytes && start + need > self->upstream_bytes && start + need <= self->upstream_bytes + 3)
    need = self->upstream_bytes - start;
  /* Too few bytes mean a cut file if the stream is ending or if the collected bytes already reach
     its known size. Otherwise they just have not arrived yet, and the frame is tried again once
     `need` bytes are there. */
  if (available < need) {
    if (GST_BASE_PARSE_DRAINING(self) || (self->upstream_bytes && start + available >= self->upstream_bytes)) {
      report_cut(self, k);
      *skipsize = (gint)available;
      return GST_FLOW_OK;
    }
    gst_base_parse_set_min_frame_size(base, (guint)need);
    return GST_FLOW_OK;
  }

  /* A frame's bytes may run a few bytes into the next frame: hand them all
     over and consume only up to the next frame's start. */
  guint64 advance = need;
  /* If 5000 bytes are needed but the next frame starts 4996 bytes on, 5000 are pushed and 4996
     consumed, so the next call begins exactly at that frame's start. */
  if (has_next && next_start > start && next_start - start < need) advance = next_start - start;
  GstBuffer *out = frame->buffer;
  /* A separate output buffer is needed when the bytes to push differ from those collected or
     consumed. The base class pushes `out_buffer` in place of `buffer` when it is set. */
  if (advance != available || need != available) {
    frame->out_buffer = gst_buffer_copy_region(frame->buffer, GST_BUFFER_COPY_ALL, 0, (gsize)need);
    out = frame->out_buffer;
  }
  const guint64 first_block = (guint64)k * self->info.blocks_per_frame;
  /* The frame's own block count is used because the last frame may be shorter than the others. */
  const guint64 end_block = first_block + ape_frame_decoder_frame_blocks(self->frames, k);
  const GstClockTime pts = gst_ape_blocks_to_time(first_block, self->info.sample_rate);
  /* The duration is the difference of two converted positions, not a converted length, so a full
     frame ends exactly where the next one starts and rounding does not add up. */
  const GstClockTime end = gst_ape_blocks_to_time(end_block, self->info.sample_rate);
  /* Stamps the copy and the collected buffer alike; without a copy they are the same buffer and
     the second pass stops. */
  for (int i = 0; i < 2; ++i) {
    GstBuffer *b = i == 0 ? out : frame->buffer;
    if (i == 1 && b == out) break;
    GST_BUFFER_PTS(b) = pts;
    GST_BUFFER_DTS(b) = pts;
    GST_BUFFER_DURATION(b) = end - pts;
    /* Buffer offsets count blocks here, not bytes. The file offset was taken from `frame->offset`
       above. */
    GST_BUFFER_OFFSET(b) = first_block;
    GST_BUFFER_OFFSET_END(b) = end_block;
  }
  self->next_frame = k + 1;
  /* Asks for the whole next frame in advance, which saves a call that would find too little. A
     span of 0 (unknown) starts with 4096 bytes. */
  if (has_next) gst_base_parse_set_min_frame_size(base, (guint)MIN(next_span ? next_span : 4096, self->max_frame_bytes));
  return gst_base_parse_finish_frame(base, frame, (gint)advance);
}

/* Every frame is a seek point. The base class takes index entries only
   once it knows upstream can seek, which it learns as the first frame goes
   out. */
static void fill_index(GstApeParse *self) {
  /* Set before the loop, so the index is filled once per stream even if some frames cannot be
     added. */
  self->indexed = TRUE;
  for (guint32 k = 0; k < self->info.total_frames; ++k) {
    guint64 offset, span;
    if (frame_span(self, k, &offset, &span))
      gst_base_parse_add_index_entry(GST_BASE_PARSE(self), offset, frame_time(self, k), TRUE, TRUE);
  }
}

static GstFlowReturn gst_ape_parse_pre_push_frame(GstBaseParse *base, GstBaseParseFrame *frame) {
  GstApeParse *self = GST_APE_PARSE(base);
  /* Lets the base class apply its usual clipping to the segment, which drops frames lying wholly
     outside it. */
  frame->flags |= GST_BASE_PARSE_FRAME_FLAG_CLIP;
  if (!self->indexed) fill_index(self);
  /* The TOC goes downstream as an event and to the application as a message, once per stream.
     `toc` is kept afterwards, because TOC selections are looked up in it. */
  if (self->toc_pending) {
    self->toc_pending = FALSE;
    gst_pad_push_event(GST_BASE_PARSE_SRC_PAD(self), gst_event_new_toc(self->toc, FALSE));
    gst_element_post_message(GST_ELEMENT(self), gst_message_new_toc(GST_OBJECT(self), self->toc, FALSE));
  }
  return GST_FLOW_OK;
}

static gboolean gst_ape_parse_convert(GstBaseParse *base, GstFormat src_format, gint64 src_value,
                                      GstFormat dest_format, gint64 *dest_value) {
  GstApeParse *self = GST_APE_PARSE(base);
  /* Without a header there is no rate and no frame table, and negative values have no place in the
     unsigned arithmetic below, so the base class decides. */
  if (!self->frames || src_value < 0) return gst_base_parse_convert_default(base, src_format, src_value, dest_format, dest_value);
  const guint rate = self->info.sample_rate;
  if (src_format == dest_format) {
    *dest_value = src_value;
    return TRUE;
  }
  /* Through time: blocks, and bytes by the frame that holds them. */
  GstClockTime time;
  switch (src_format) {
    case GST_FORMAT_TIME: time = (GstClockTime)src_value; break;
    case GST_FORMAT_DEFAULT: time = gst_ape_blocks_to_time((guint64)src_value, rate); break;
    /* Bytes convert to the start time of their frame, so all offsets within one frame give the
       same time. */
    case GST_FORMAT_BYTES: time = frame_time(self, frame_at_offset(self, (guint64)src_value)); break;
    default: return FALSE;
  }
  switch (dest_format) {
    case GST_FORMAT_TIME: *dest_value = (gint64)time; return TRUE;
    case GST_FORMAT_DEFAULT: *dest_value = (gint64)gst_ape_time_to_blocks(time, rate); return TRUE;
    case GST_FORMAT_BYTES: {
      guint64 offset, span;
      /* Gives the start of the frame holding that time rather than a position interpolated by
         bitrate; parsing can begin there without searching. */
      if (!frame_span(self, frame_at_time(self, time), &offset, &span)) return FALSE;
      *dest_value = (gint64)offset;
      return TRUE;
    }
    default: return FALSE;
  }
}

static gboolean gst_ape_parse_src_query(GstBaseParse *base, GstQuery *query) {
  GstApeParse *self = GST_APE_PARSE(base);
  /* The length in samples is answered straight from the header, with no rounding through time.
     Other formats go to the base class. */
  if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION && self->frames) {
    GstFormat format;
    gst_query_parse_duration(query, &format, NULL);
    if (format == GST_FORMAT_DEFAULT) {
      gst_query_set_duration(query, GST_FORMAT_DEFAULT, (gint64)self->info.total_blocks);
      return TRUE;
    }
  }
  return GST_BASE_PARSE_CLASS(gst_ape_parse_parent_class)->src_query(base, query);
}

/* A seek in samples becomes a seek in time; a KEY_UNIT seek is moved to the
   start of a frame (the one before, after or nearest, as its SNAP flags
   ask); everything else the base class does. */
static GstEvent *rewrite_seek(GstApeParse *self, GstEvent *event) {
  gdouble rate;
  GstFormat format;
  GstSeekFlags flags;
  GstSeekType start_type, stop_type;
  gint64 start, stop;
  gst_event_parse_seek(event, &rate, &format, &flags, &start_type, &start, &stop_type, &stop);
  /* Takes over `event` and returns one the caller owns: either the same event or a new one, with
     the old one released. */
  if (format != GST_FORMAT_DEFAULT && !(format == GST_FORMAT_TIME && (flags & GST_SEEK_FLAG_KEY_UNIT))) return event;
  if (format == GST_FORMAT_DEFAULT) {
    /* Sample starts use the same conversion as the frame starts below, so a start on a frame's
       first sample equals `before` and is not moved on by SNAP_AFTER. Unset or negative positions
       pass unchanged. */
    if (start_type != GST_SEEK_TYPE_NONE && start >= 0)
      start = (gint64)gst_ape_seek_time((guint64)start, self->info.sample_rate);
    if (stop_type != GST_SEEK_TYPE_NONE && stop >= 0)
      stop = (gint64)gst_ape_blocks_to_time((guint64)stop, self->info.sample_rate);
  }
  /* Only an absolute start can be placed on a frame here; one relative to the end is left to the
     base class. */
  if ((flags & GST_SEEK_FLAG_KEY_UNIT) && start_type == GST_SEEK_TYPE_SET && start >= 0) {
    const guint32 frame = frame_at_time(self, (GstClockTime)start);
    const guint64 per_frame = self->info.blocks_per_frame;
    const GstClockTime before = gst_ape_seek_time(frame * per_frame, self->info.sample_rate);
    /* The last frame has no successor, so `after` falls back to its own start. */
    const GstClockTime after =
        frame + 1 < self->info.total_frames ? gst_ape_seek_time((frame + 1) * per_frame, self->info.sample_rate) : before;
    GstClockTime t = (GstClockTime)start;
    /* Both SNAP flags together mean nearest. With frames at 10 s and 12 s, a target of 10.5 s goes
       to 10 s by default, to 12 s with SNAP_AFTER and to 10 s with both; a tie at 11 s goes to the
       earlier frame. */
    if (flags & GST_SEEK_FLAG_SNAP_AFTER && !(flags & GST_SEEK_FLAG_SNAP_BEFORE))
      start = (gint64)(t == before ? before : after);
    else if ((flags & GST_SEEK_FLAG_SNAP_BEFORE) && (flags & GST_SEEK_FLAG_SNAP_AFTER))
      start = (gint64)(t - before <= after - t ? before : after);
    else
      start = (gint64)before;
    /* The start is now final. ACCURATE makes the base class aim for exactly that time, and without
       the KEY_UNIT and SNAP flags it does not move it again. */
    flags &= ~(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE | GST_SEEK_FLAG_SNAP_AFTER);
    flags |= GST_SEEK_FLAG_ACCURATE;
  }
  GstEvent *rewritten = gst_event_new_seek(rate, GST_FORMAT_TIME, flags, start_type, start, stop_type, stop);
  /* The sequence number ties the resulting flush and segment events to the application's seek; it
     must be read before the old event is released. */
  gst_event_set_seqnum(rewritten, gst_event_get_seqnum(event));
  gst_event_unref(event);
  return rewritten;
}

/* A TOC entry chosen by the application: play from its start. */
static GstEvent *toc_select_to_seek(GstApeParse *self, GstEvent *event) {
  /* `uid` is a copy to be freed, while the entry found belongs to the TOC and is not released. */
  gchar *uid = NULL;
  gst_event_parse_toc_select(event, &uid);
  GstTocEntry *entry = self->toc && uid ? gst_toc_find_entry(self->toc, uid) : NULL;
  g_free(uid);
  gint64 start, stop;
  /* An unknown entry, or one without times, gives NULL, and the event is then reported as not
     handled. */
  if (!entry || !gst_toc_entry_get_start_stop_times(entry, &start, &stop)) return NULL;
  /* The stop position is left as it is, so playback runs on past the end of the chosen track. The
     rate goes back to normal speed. */
  GstEvent *seek = gst_event_new_seek(1.0, GST_FORMAT_TIME, GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE,
                                      GST_SEEK_TYPE_SET, start, GST_SEEK_TYPE_NONE, -1);
  gst_event_set_seqnum(seek, gst_event_get_seqnum(event));
  return seek;
}

static gboolean gst_ape_parse_src_event(GstBaseParse *base, GstEvent *event) {
  GstApeParse *self = GST_APE_PARSE(base);
  if (self->frames && GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
    event = rewrite_seek(self, event);
  } else if (self->frames && GST_EVENT_TYPE(event) == GST_EVENT_TOC_SELECT) {
    GstEvent *seek = toc_select_to_seek(self, event);
    /* toc_select_to_seek only reads the event, so it is released here whether or not a seek came
       of it. The new seek is in time and accurate, the form rewrite_seek would pass unchanged. */
    gst_event_unref(event);
    if (!seek) return FALSE;
    event = seek;
  }
  return GST_BASE_PARSE_CLASS(gst_ape_parse_parent_class)->src_event(base, event);
}

static gboolean gst_ape_parse_start(GstBaseParse *base) {
  GstApeParse *self = GST_APE_PARSE(base);
  reset(self);
  /* Enough for a first look at the header; parse_header raises it as the header turns out longer. */
  gst_base_parse_set_min_frame_size(base, 32);
  gst_base_parse_set_has_timing_info(base, TRUE);
  /* Frames are stamped from their block numbers before they are pushed, so the base class has no
     timestamps to fill in. */
  gst_base_parse_set_pts_interpolation(base, FALSE);
  return TRUE;
}

static gboolean gst_ape_parse_stop(GstBaseParse *base) {
  reset(GST_APE_PARSE(base));
  return TRUE;
}

static void gst_ape_parse_set_property(GObject *object, guint id, const GValue *value, GParamSpec *param) {
  GstApeParse *self = GST_APE_PARSE(object);
  switch (id) {
    /* Read when the header is parsed, so a change during playback takes effect with the next
       stream. */
    case PROP_READ_TAGS: self->read_tags = g_value_get_boolean(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param); break;
  }
}

static void gst_ape_parse_get_property(GObject *object, guint id, GValue *value, GParamSpec *param) {
  GstApeParse *self = GST_APE_PARSE(object);
  switch (id) {
    case PROP_READ_TAGS: g_value_set_boolean(value, self->read_tags); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param); break;
  }
}

static void gst_ape_parse_finalize(GObject *object) {
  /* Covers an element released without a stop. After a stop it finds only NULL pointers to clear. */
  reset(GST_APE_PARSE(object));
  G_OBJECT_CLASS(gst_ape_parse_parent_class)->finalize(object);
}

static void gst_ape_parse_class_init(GstApeParseClass *klass) {
  GObjectClass *object_class = G_OBJECT_CLASS(klass);
  GstElementClass *element_class = GST_ELEMENT_CLASS(klass);
  GstBaseParseClass *parse_class = GST_BASE_PARSE_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(ape_parse_debug, "apeparse", 0, "APE audio parser");

  object_class->set_property = gst_ape_parse_set_property;
  object_class->get_property = gst_ape_parse_get_property;
  object_class->finalize = gst_ape_parse_finalize;
  g_object_class_install_property(
      object_class, PROP_READ_TAGS,
      g_param_spec_boolean("read-tags", "Read tags",
                           "Read the APE or ID3v1 tag at the end of the file (with its cover art and embedded CUE "
                           "sheet) when upstream allows random access; a stream read in order has none",
                           TRUE, G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS));

  gst_element_class_add_static_pad_template(element_class, &sink_template);
  gst_element_class_add_static_pad_template(element_class, &src_template);
  gst_element_class_set_static_metadata(
      element_class, "APE audio parser", "Codec/Parser/Audio",
      "Cuts APE lossless audio files into frames and tells their format, duration, seek points, tags and the "
      "tracks of an embedded CUE sheet",
      "APE player project");

  parse_class->start = gst_ape_parse_start;
  parse_class->stop = gst_ape_parse_stop;
  parse_class->handle_frame = gst_ape_parse_handle_frame;
  parse_class->pre_push_frame = gst_ape_parse_pre_push_frame;
  parse_class->convert = gst_ape_parse_convert;
  parse_class->src_query = gst_ape_parse_src_query;
  parse_class->src_event = gst_ape_parse_src_event;
}

static void gst_ape_parse_init(GstApeParse *self) {
  /* Matches the default declared for the property, which GObject does not apply by itself. */
  self->read_tags = TRUE;
  /* Upstream caps need only overlap the pad's template, not be a subset of it, and they are
     checked against the template alone without asking downstream. */
  GST_PAD_SET_ACCEPT_INTERSECT(GST_BASE_PARSE_SINK_PAD(self));
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_BASE_PARSE_SINK_PAD(self));
}
