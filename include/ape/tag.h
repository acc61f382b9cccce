/* Tags at the end of APE files (APE tags 1000/2000, ID3v1): reading, and
   editing in place through a crash-safe, locked editor. */
#ifndef APE_TAG_H
#define APE_TAG_H

#include <stddef.h>
#include <stdint.h>

#include "ape/error.h"
#include "ape/export.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ape_tag ape_tag;

enum { APE_TAG_NONE = 0, APE_TAG_ID3V1 = 1, APE_TAG_APE1000 = 2, APE_TAG_APE2000 = 3 };

/* Item flags. */
enum {
  APE_ITEM_BINARY = 1u << 0,   /* the value is binary data, not UTF-8 text */
  APE_ITEM_READ_ONLY = 1u << 1
};

typedef struct ape_tag_item {
  const char *name;  /* UTF-8, zero-terminated */
  const void *value; /* value_size bytes; text values hold several values separated by zero bytes */
  size_t value_size;
  unsigned flags;    /* APE_ITEM_* */
} ape_tag_item;

typedef struct ape_id3v1 {
  char title[31], artist[31], album[31], year[5], comment[31]; /* zero-terminated, as stored */
  int track; /* 0 when none */
  int genre; /* 0..255 as stored */
} ape_id3v1;

/* The tags of a file, read without decoding anything. NULL on failure. */
APE_API ape_tag *ape_tag_read_file(const char *path, int *error);
APE_API void ape_tag_free(ape_tag *tag);

/* APE_TAG_* of the tag that gives the items (an APE tag wins over ID3v1). */
APE_API int ape_tag_kind(const ape_tag *tag);
APE_API size_t ape_tag_count(const ape_tag *tag);
/* Item `index` (0 .. count-1); pointers stay valid while the tag lives. */
APE_API int ape_tag_get(const ape_tag *tag, size_t index, ape_tag_item *item);
/* The item named `name` in any case: APE_OK, or APE_ERROR_OUT_OF_RANGE when there is none. */
APE_API int ape_tag_find(const ape_tag *tag, const char *name, ape_tag_item *item);
/* 1 and *id3 filled when the file ends in an ID3v1 tag, else 0. */
APE_API int ape_tag_id3v1(const ape_tag *tag, ape_id3v1 *id3);
/* 1 when the whole tag was read (an incomplete tag can only be removed). */
APE_API int ape_tag_is_complete(const ape_tag *tag);

/* Editing. The editor locks the file (a second editor waits up to
   `timeout_ms`, then fails with APE_ERROR_LOCKED), reads its tag, takes the
   changes and writes them at commit so that the file holds the old tag or
   the new one whole at every moment; the audio is never touched. */
typedef struct ape_tag_editor ape_tag_editor;

enum {
  APE_EDIT_KEEP_TIME = 1u << 0 /* keep the file's modification time */
};

APE_API ape_tag_editor *ape_tag_editor_open(const char *path, unsigned flags, unsigned timeout_ms, int *error);
/* The tag as edited so far. Owned by the editor. */
APE_API const ape_tag *ape_tag_editor_tag(const ape_tag_editor *editor);
/* Sets an item (replacing one of that name in any case, keeping its spelling). */
APE_API int ape_tag_editor_set(ape_tag_editor *editor, const char *name, const void *value, size_t value_size,
                               unsigned flags);
APE_API int ape_tag_editor_remove(ape_tag_editor *editor, const char *name);
/* Removes every item, and the ID3v1 tag. */
APE_API int ape_tag_editor_clear(ape_tag_editor *editor);
/* Writes the changes (nothing when there are none). */
APE_API int ape_tag_editor_commit(ape_tag_editor *editor);
/* Releases the lock; uncommitted changes are dropped. */
APE_API void ape_tag_editor_close(ape_tag_editor *editor);

#ifdef __cplusplus
}
#endif

#endif
