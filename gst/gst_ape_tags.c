/*
 * Turns the metadata libape reads from a file into GStreamer tag lists. One entry point walks the
 * items of a tag, looks each name up in a table and passes every zero-separated value through
 * UTF-8 conversion and trimming before it is parsed by kind; cover items take their own path as
 * raw bytes. ID3v1 fields are used only when the tag holds no items. The other entry point
 * describes the stream itself from its header figures. There is no shared mutable state, and both
 * hand the caller a new list to own.
 */
#include "gst_ape_tags.h"

#include <gst/tag/tag.h>
#include <stdlib.h>
#include <string.h>

/* A negative size means `bytes` ends at a zero byte. The result is a new string in every case, so
   the caller frees it with g_free. A lone byte 0xE9, for example, is not valid UTF-8 and comes
   back as the two bytes of "é". */
gchar *gst_ape_text_to_utf8(const gchar *bytes, gssize size) {
  if (size < 0) size = (gssize)strlen(bytes);
  if (g_utf8_validate(bytes, size, NULL)) return g_strndup(bytes, (gsize)size);
  gchar *text = g_convert(bytes, size, "UTF-8", "WINDOWS-1252", NULL, NULL, NULL);
  /* The five bytes Windows-1252 leaves undefined: Latin-1 takes every byte. */
  return text ? text : g_convert(bytes, size, "UTF-8", "ISO-8859-1", NULL, NULL, NULL);
}

/* "3/12", "3", " 3 of 12" -> 3 and 12 (0 when absent). */
static void parse_number_pair(const gchar *text, guint *number, guint *count) {
  char *end = NULL;
  *number = 0;
  *count = 0;
  unsigned long n = strtoul(text, &end, 10);
  /* Without the range test the cast would cut a 64-bit value down to a wrong but plausible number. */
  if (end == text || n > G_MAXUINT) return;
  *number = (guint)n;
  /* Only a slash introduces the count: "3/12" gives 3 and 12, while " 3 of 12" gives 3 and 0. */
  const char *slash = strchr(end, '/');
  if (slash) {
    unsigned long c = strtoul(slash + 1, &end, 10);
    if (end != slash + 1 && c <= G_MAXUINT) *count = (guint)c;
  }
}

/* A ReplayGain value: "-6.54 dB", "0.988", with '.' or ',' as the decimal
   mark, in any locale. */
static gboolean parse_gain(const gchar *text, gdouble *value) {
  /* g_strstrip trims in place and returns the same pointer, so `copy` is still what g_free needs. */
  gchar *copy = g_strstrip(g_strdup(text));
  /* g_ascii_strtod accepts only '.', whatever the locale. "-6,54 dB" becomes "-6.54 dB" and parses
     as -6.54; the unit after the number is ignored. */
  for (gchar *p = copy; *p; ++p)
    if (*p == ',') *p = '.';
  gchar *end = NULL;
  *value = g_ascii_strtod(copy, &end);
  gboolean ok = end != copy;
  g_free(copy);
  return ok;
}

static void add_date(GstTagList *list, const gchar *text) {
  GstDateTime *date = gst_date_time_new_from_iso8601_string(text);
  /* Text that is no ISO 8601 date adds nothing; a bare year such as "2004" is accepted. */
  if (!date) return;
  gst_tag_list_add(list, GST_TAG_MERGE_APPEND, GST_TAG_DATE_TIME, date, NULL);
  gst_date_time_unref(date);
}

typedef enum { TEXT, NUMBER_PAIR, DATE, GAIN } ValueKind;

typedef struct {
  const char *item;   /* the APE item's name, matched in any case */
  const char *tag;    /* the GStreamer tag */
  const char *count;  /* NUMBER_PAIR: the tag of the count */
  ValueKind kind;
} ItemMapping;

/* Several names may lead to one tag, but no name occurs twice, even ignoring case, so an item
   matches at most one row. Every NUMBER_PAIR row must name a count tag, because add_value uses it
   unchecked. */
static const ItemMapping kItems[] = {
    {"Title", GST_TAG_TITLE, NULL, TEXT},
    {"Artist", GST_TAG_ARTIST, NULL, TEXT},
    {"Album", GST_TAG_ALBUM, NULL, TEXT},
    {"Album Artist", GST_TAG_ALBUM_ARTIST, NULL, TEXT},
    {"AlbumArtist", GST_TAG_ALBUM_ARTIST, NULL, TEXT},
    {"Track", GST_TAG_TRACK_NUMBER, GST_TAG_TRACK_COUNT, NUMBER_PAIR},
    {"Disc", GST_TAG_ALBUM_VOLUME_NUMBER, GST_TAG_ALBUM_VOLUME_COUNT, NUMBER_PAIR},
    {"Discnumber", GST_TAG_ALBUM_VOLUME_NUMBER, GST_TAG_ALBUM_VOLUME_COUNT, NUMBER_PAIR},
    {"Year", GST_TAG_DATE_TIME, NULL, DATE},
    {"Date", GST_TAG_DATE_TIME, NULL, DATE},
    {"Genre", GST_TAG_GENRE, NULL, TEXT},
    {"Comment", GST_TAG_COMMENT, NULL, TEXT},
    {"Composer", GST_TAG_COMPOSER, NULL, TEXT},
    {"ISRC", GST_TAG_ISRC, NULL, TEXT},
    {"Copyright", GST_TAG_COPYRIGHT, NULL, TEXT},
    {"Publisher", GST_TAG_ORGANIZATION, NULL, TEXT},
    {"Label", GST_TAG_ORGANIZATION, NULL, TEXT},
    {"Lyrics", GST_TAG_LYRICS, NULL, TEXT},
    {"Conductor", GST_TAG_CONDUCTOR, NULL, TEXT},
    {"REPLAYGAIN_TRACK_GAIN", GST_TAG_TRACK_GAIN, NULL, GAIN},
    {"REPLAYGAIN_TRACK_PEAK", GST_TAG_TRACK_PEAK, NULL, GAIN},
    {"REPLAYGAIN_ALBUM_GAIN", GST_TAG_ALBUM_GAIN, NULL, GAIN},
    {"REPLAYGAIN_ALBUM_PEAK", GST_TAG_ALBUM_PEAK, NULL, GAIN},
    {"REPLAYGAIN_REFERENCE_LOUDNESS", GST_TAG_REFERENCE_LEVEL, NULL, GAIN},
    {"MUSICBRAINZ_TRACKID", GST_TAG_MUSICBRAINZ_TRACKID, NULL, TEXT},
    {"MUSICBRAINZ_ALBUMID", GST_TAG_MUSICBRAINZ_ALBUMID, NULL, TEXT},
    {"MUSICBRAINZ_ARTISTID", GST_TAG_MUSICBRAINZ_ARTISTID, NULL, TEXT},
    {"MUSICBRAINZ_ALBUMARTISTID", GST_TAG_MUSICBRAINZ_ALBUMARTISTID, NULL, TEXT},
};

/* `value` is already trimmed UTF-8. gst_tag_list_add reads its variable arguments by the tag's
   registered type, so the numbers must be passed as guint and the gains as gdouble. Texts are
   appended, so an item with several artists keeps them all; with numbers and gains the last value
   wins. */
static void add_value(GstTagList *list, const ItemMapping *m, const gchar *value) {
  switch (m->kind) {
    case TEXT:
      if (*value) gst_tag_list_add(list, GST_TAG_MERGE_APPEND, m->tag, value, NULL);
      break;
    case NUMBER_PAIR: {
      guint number, count;
      parse_number_pair(value, &number, &count);
      /* 0 stands for absent, so "0/12" sets the count alone. */
      if (number) gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, m->tag, number, NULL);
      if (count) gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, m->count, count, NULL);
      break;
    }
    case DATE:
      add_date(list, value);
      break;
    case GAIN: {
      gdouble gain;
      if (parse_gain(value, &gain)) gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, m->tag, gain, NULL);
      break;
    }
  }
}

/* A text item: each of its values (separated by zero bytes). */
static void add_text_item(GstTagList *list, const ItemMapping *m, const ape_tag_item *item) {
  const gchar *p = item->value;
  const gchar *end = p + item->value_size;
  /* The value needs no final zero byte: "A", zero, "B" with size 3 yields "A" up to the zero and
     "B" up to `end`. An empty value never enters the loop. */
  while (p < end) {
    const gchar *zero = memchr(p, 0, (size_t)(end - p));
    const gchar *stop = zero ? zero : end;
    gchar *text = gst_ape_text_to_utf8(p, stop - p);
    if (text) {
      add_value(list, m, g_strstrip(text));
      g_free(text);
    }
    p = stop + 1;
  }
}

/* "Cover Art (Front)" and its kin: a file name, a zero byte, the image. The
   image's caps come from its bytes. */
static void add_cover(GstTagList *list, const ape_tag_item *item, GstTagImageType type) {
  const guint8 *bytes = item->value;
  const guint8 *zero = memchr(bytes, 0, item->value_size);
  if (!zero) return;
  /* The image starts just past the zero: with "a.jpg" in front the zero is at 5 and the image at
     6. An item with nothing after the name is skipped. */
  gsize offset = (gsize)(zero - bytes) + 1;
  if (offset >= item->value_size) return;
  GstSample *sample = gst_tag_image_data_to_image_sample(bytes + offset, (guint)(item->value_size - offset), type);
  if (!sample) return;
  gst_tag_list_add(list, GST_TAG_MERGE_APPEND, GST_TAG_IMAGE, sample, NULL);
  /* The list holds its own reference, so the one made here is dropped. */
  gst_sample_unref(sample);
}

static const struct {
  const char *item;
  GstTagImageType type;
} kCovers[] = {
    {"Cover Art (Front)", GST_TAG_IMAGE_TYPE_FRONT_COVER},
    {"Cover Art (Back)", GST_TAG_IMAGE_TYPE_BACK_COVER},
    {"Cover Art (Other)", GST_TAG_IMAGE_TYPE_UNDEFINED},
};

static void add_item(GstTagList *list, const ape_tag_item *item) {
  /* Binary items are compared with the cover names only and never reach the text table, since
     their bytes are not text. */
  if (item->flags & APE_ITEM_BINARY) {
    for (size_t i = 0; i < G_N_ELEMENTS(kCovers); ++i)
      if (g_ascii_strcasecmp(item->name, kCovers[i].item) == 0) add_cover(list, item, kCovers[i].type);
    return;
  }
  for (size_t i = 0; i < G_N_ELEMENTS(kItems); ++i)
    if (g_ascii_strcasecmp(item->name, kItems[i].item) == 0) add_text_item(list, &kItems[i], item);
}

static void add_id3v1_text(GstTagList *list, const char *tag, const char *text) {
  gchar *utf8 = gst_ape_text_to_utf8(text, -1);
  /* A field that is blank after trimming adds no tag. When conversion failed, `utf8` is NULL,
     which g_free accepts. */
  if (utf8 && *g_strstrip(utf8)) gst_tag_list_add(list, GST_TAG_MERGE_APPEND, tag, utf8, NULL);
  g_free(utf8);
}

static void add_id3v1(GstTagList *list, const ape_id3v1 *id3) {
  add_id3v1_text(list, GST_TAG_TITLE, id3->title);
  add_id3v1_text(list, GST_TAG_ARTIST, id3->artist);
  add_id3v1_text(list, GST_TAG_ALBUM, id3->album);
  add_id3v1_text(list, GST_TAG_COMMENT, id3->comment);
  if (id3->year[0]) add_date(list, id3->year);
  if (id3->track > 0) gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_TRACK_NUMBER, (guint)id3->track, NULL);
  /* Genre 0 is a real ID3v1 genre, so it is not tested like the track; an unknown number gives
     NULL and is left out. */
  const gchar *genre = gst_tag_id3_genre_get((guint)id3->genre);
  if (genre) gst_tag_list_add(list, GST_TAG_MERGE_APPEND, GST_TAG_GENRE, genre, NULL);
}

GstTagList *gst_ape_tags_to_tag_list(const ape_tag *tag) {
  GstTagList *list = gst_tag_list_new_empty();
  if (!tag) return list;
  size_t count = ape_tag_count(tag);
  for (size_t i = 0; i < count; ++i) {
    ape_tag_item item;
    /* A missing value passes only with size 0, so the functions below can trust `value_size`. */
    if (ape_tag_get(tag, i, &item) == APE_OK && item.name && (item.value || item.value_size == 0))
      add_item(list, &item);
  }
  ape_id3v1 id3;
  /* `count` includes items no table knows, so even one such item keeps the ID3v1 tag from being
     read. */
  if (count == 0 && ape_tag_id3v1(tag, &id3)) add_id3v1(list, &id3);
  return list;
}

GstTagList *gst_ape_tags_for_stream(const ape_stream_info *info) {
  GstTagList *list = gst_tag_list_new_empty();
  const char *level_name = ape_compression_level_name(info->compression_level);
  gchar *encoder = g_strdup_printf("APE level %u (%s)", info->compression_level, level_name ? level_name : "unknown");
  gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_AUDIO_CODEC, "APE", GST_TAG_ENCODER, encoder,
                   GST_TAG_ENCODER_VERSION, info->version, GST_TAG_CONTAINER_FORMAT, "APE", NULL);
  /* The bitrate tag is in bits per second, hence the factor: 800 becomes 800000. A rate of 0 is
     left out. */
  if (info->average_bitrate > 0)
    gst_tag_list_add(list, GST_TAG_MERGE_REPLACE, GST_TAG_BITRATE, info->average_bitrate * 1000u, NULL);
  g_free(encoder);
  return list;
}
