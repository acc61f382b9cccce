#include "gst_ape_toc.h"

#include <libcue.h>
#include <string.h>

#include "gst_ape_time.h"

/* libcue's parser keeps its state in globals: one sheet at a time. */
static GMutex cue_lock;

static void add_text_tag(GstTagList *tags, const char *tag, const char *text) {
  if (text && *text) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, tag, text, NULL);
}

GstToc *gst_ape_toc_from_cuesheet(const gchar *sheet, guint rate, guint64 total_blocks) {
  if (!sheet || rate == 0) return NULL;
  if (g_str_has_prefix(sheet, "\xEF\xBB\xBF")) sheet += 3;
  /* libcue wants every line ended, the last one too. */
  gchar *ended = g_str_has_suffix(sheet, "\n") ? g_strdup(sheet) : g_strconcat(sheet, "\n", NULL);

  g_mutex_lock(&cue_lock);
  Cd *cd = cue_parse_string(ended);
  g_free(ended);
  if (!cd) {
    g_mutex_unlock(&cue_lock);
    return NULL;
  }

  GstToc *toc = gst_toc_new(GST_TOC_SCOPE_GLOBAL);
  GstTagList *disc_tags = gst_tag_list_new_empty();
  Cdtext *disc_text = cd_get_cdtext(cd);
  if (disc_text) {
    add_text_tag(disc_tags, GST_TAG_ALBUM, cdtext_get(PTI_TITLE, disc_text));
    add_text_tag(disc_tags, GST_TAG_ALBUM_ARTIST, cdtext_get(PTI_PERFORMER, disc_text));
  }
  gst_toc_set_tags(toc, disc_tags);

  GstTocEntry *edition = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_EDITION, "cuesheet");
  const int count = cd_get_ntrack(cd);
  guint added = 0;
  /* Track starts as blocks: INDEX 01 positions are in CD frames (1/75 s). */
  for (int i = 1; i <= count; ++i) {
    Track *track = cd_get_track(cd, i);
    if (!track || track_get_mode(track) != MODE_AUDIO) continue;
    long start_frames = track_get_start(track);
    if (start_frames < 0) continue;
    guint64 start = gst_util_uint64_scale((guint64)start_frames, rate, 75);
    if (start >= total_blocks) continue;
    guint64 stop = total_blocks;
    long length = track_get_length(track);
    if (length > 0) stop = MIN(total_blocks, gst_util_uint64_scale((guint64)(start_frames + length), rate, 75));
    /* The next track's INDEX 01 ends this one (its pregap belongs here). */
    Track *next = i < count ? cd_get_track(cd, i + 1) : NULL;
    if (next && track_get_start(next) > start_frames)
      stop = MIN(total_blocks, gst_util_uint64_scale((guint64)track_get_start(next), rate, 75));

    gchar *uid = g_strdup_printf("track-%02d", i);
    GstTocEntry *entry = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_TRACK, uid);
    g_free(uid);
    gst_toc_entry_set_start_stop_times(entry, (gint64)gst_ape_seek_time(start, rate),
                                       (gint64)gst_ape_blocks_to_time(stop, rate));
    GstTagList *tags = gst_tag_list_new(GST_TAG_TRACK_NUMBER, (guint)i, GST_TAG_TRACK_COUNT, (guint)count, NULL);
    Cdtext *text = track_get_cdtext(track);
    if (text) {
      add_text_tag(tags, GST_TAG_TITLE, cdtext_get(PTI_TITLE, text));
      add_text_tag(tags, GST_TAG_ARTIST, cdtext_get(PTI_PERFORMER, text));
      add_text_tag(tags, GST_TAG_COMPOSER, cdtext_get(PTI_COMPOSER, text));
    }
    add_text_tag(tags, GST_TAG_ISRC, track_get_isrc(track));
    gst_toc_entry_set_tags(entry, tags);
    gst_toc_entry_append_sub_entry(edition, entry);
    ++added;
  }
  cd_delete(cd);
  g_mutex_unlock(&cue_lock);

  if (added == 0) {
    gst_toc_entry_unref(edition);
    gst_toc_unref(toc);
    return NULL;
  }
  gst_toc_append_entry(toc, edition);
  return toc;
}
