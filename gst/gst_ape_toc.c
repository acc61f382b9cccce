#include "gst_ape_toc.h"

#include "gst_ape_time.h"

static void add_text_tag(GstTagList *tags, const char *tag, const char *text) {
  if (text && *text) gst_tag_list_add(tags, GST_TAG_MERGE_REPLACE, tag, text, NULL);
}

GstToc *gst_ape_toc_from_cuesheet(const ape_cuesheet *sheet, guint rate) {
  if (!sheet || rate == 0) return NULL;
  GstToc *toc = gst_toc_new(GST_TOC_SCOPE_GLOBAL);
  GstTagList *disc_tags = gst_tag_list_new_empty();
  ape_cue_disc disc;
  if (ape_cuesheet_get_disc(sheet, &disc) == APE_OK) {
    add_text_tag(disc_tags, GST_TAG_ALBUM, disc.title);
    add_text_tag(disc_tags, GST_TAG_ALBUM_ARTIST, disc.performer);
  }
  gst_toc_set_tags(toc, disc_tags);

  /* The track count is the last audio track's number, as split tags it. */
  const size_t count = ape_cuesheet_track_count(sheet);
  guint last_number = 0;
  for (size_t i = 0; i < count; ++i) {
    ape_cue_track track;
    if (ape_cuesheet_get_track(sheet, i, &track) == APE_OK && track.type == APE_CUE_AUDIO)
      last_number = MAX(last_number, track.number);
  }

  GstTocEntry *edition = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_EDITION, "cuesheet");
  guint added = 0;
  for (size_t i = 0; i < count; ++i) {
    ape_cue_track track;
    if (ape_cuesheet_get_track(sheet, i, &track) != APE_OK || !track.playable) continue;
    /* Each entry is what that track plays, as apetool decodes and splits
       it: from the start of the audio for the first track, else from its
       INDEX 01, up to the next track's INDEX 01 or the end. */
    gchar *uid = g_strdup_printf("track-%02u", track.position);
    GstTocEntry *entry = gst_toc_entry_new(GST_TOC_ENTRY_TYPE_TRACK, uid);
    g_free(uid);
    gst_toc_entry_set_start_stop_times(entry, (gint64)gst_ape_seek_time(track.start_block, rate),
                                       (gint64)gst_ape_blocks_to_time(track.end_block, rate));
    GstTagList *tags =
        gst_tag_list_new(GST_TAG_TRACK_NUMBER, track.number, GST_TAG_TRACK_COUNT, last_number, NULL);
    add_text_tag(tags, GST_TAG_TITLE, track.title);
    add_text_tag(tags, GST_TAG_ARTIST, track.performer);
    add_text_tag(tags, GST_TAG_COMPOSER, track.composer);
    add_text_tag(tags, GST_TAG_ISRC, track.isrc);
    gst_toc_entry_set_tags(entry, tags);
    gst_toc_entry_append_sub_entry(edition, entry);
    ++added;
  }

  if (added == 0) {
    gst_toc_entry_unref(edition);
    gst_toc_unref(toc);
    return NULL;
  }
  gst_toc_append_entry(toc, edition);
  return toc;
}
