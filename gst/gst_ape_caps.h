/* The caps of a stream cut into frames: what apeparse gives and apedec
   takes. */
#ifndef GST_APE_CAPS_H
#define GST_APE_CAPS_H

#define GST_APE_FRAMED_CAPS                                                             \
  "application/x-ape, framed = (boolean) true, rate = (int) [ 1, MAX ], "               \
  "channels = (int) [ 1, 2 ], depth = (int) { 8, 16, 24, 32 }"

#endif
