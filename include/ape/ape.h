/* libape: decoding, encoding and tagging APE lossless audio files, and the
   CUE sheets they carry.

   Thread rules: an object (decoder, frame decoder, encoder, tag, editor,
   CUE sheet) is used by one thread at a time; different objects may be used
   on different threads at once. Functions that take no object may be
   called from any thread. */
#ifndef APE_APE_H
#define APE_APE_H

#include "ape/export.h"
#include "ape/error.h"
#include "ape/io.h"
#include "ape/decoder.h"
#include "ape/frame_decoder.h"
#include "ape/tag.h"
#include "ape/encoder.h"
#include "ape/cuesheet.h"

#endif
