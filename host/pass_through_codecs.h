#pragma once
// The "ape_audio" decoder and "ape" encoder: PCM passes through unchanged,
// since decoding and encoding happen inside the container formats.
#include <cstdint>

#include "framework/codec.h"

int PassThroughDecoderInit(AVCodecContext* context);
int PassThroughDecode(AVCodecContext* context, void* output, int* outputSize, const uint8_t* input,
                      int size);
int PassThroughEncoderInit(AVCodecContext* context);
int PassThroughEncode(AVCodecContext* context, uint8_t* buffer, int capacity, void* samples);

// The codecs' descriptors, registered by plugin_open.
AVCodec* PassThroughDecoderDescriptor();
AVCodec* PassThroughEncoderDescriptor();
