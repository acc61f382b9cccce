/* Status codes of every libape call, and their texts. */
#ifndef APE_ERROR_H
#define APE_ERROR_H

#include "ape/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 0 is success; every failure is negative. */
enum {
  APE_OK = 0,
  APE_ERROR_GENERIC = -1,         /* a failure with no more specific code */
  APE_ERROR_INVALID_ARGUMENT = -2, /* a null object, a bad flag or value */
  APE_ERROR_NO_MEMORY = -3,
  APE_ERROR_OPEN = -4,            /* the file cannot be opened (see ape_last_error_detail) */
  APE_ERROR_READ = -5,            /* a read or seek of the input failed */
  APE_ERROR_WRITE = -6,           /* a write of the output failed */
  APE_ERROR_NOT_APE = -7,         /* the input does not hold an APE header */
  APE_ERROR_UNSUPPORTED = -8,     /* a version, level or layout no decoder reads */
  APE_ERROR_BAD_HEADER = -9,      /* the header's values contradict one another */
  APE_ERROR_FRAME = -10,          /* a frame failed its check or could not be decoded */
  APE_ERROR_TRUNCATED = -11,      /* the file ends before its audio does */
  APE_ERROR_NOT_SEEKABLE = -12,   /* the input cannot seek there (a stream read in order) */
  APE_ERROR_OUT_OF_RANGE = -13,   /* a block, frame or index past the end */
  APE_ERROR_EXISTS = -14,         /* the output exists and replacing it was not asked */
  APE_ERROR_TAG = -15,            /* the tag cannot be read or edited safely */
  APE_ERROR_LOCKED = -16,         /* another editor holds the file */
  APE_ERROR_STATE = -17,          /* the call does not fit the object's state */
  APE_ERROR_BAD_CUESHEET = -18    /* the CUE sheet is refused (see ape_last_error_detail) */
};

/* A short English text for a status code; never NULL. */
APE_API const char *ape_strerror(int code);

/* The last failure on the calling thread in words, naming the file and the
   reason (for example "album.ape: version 3990 compression level 6000 is not
   known"); "" when the last call gave no detail. Valid until the thread's
   next libape call. */
APE_API const char *ape_last_error_detail(void);

/* The library's version, "MAJOR.MINOR.PATCH". */
APE_API const char *ape_version(void);

#ifdef __cplusplus
}
#endif

#endif
