#pragma once
#include "framework/codec.h"

// The plug-in's private codec identifier: the byte 0xA0 followed by "APE".
// Both pass-through codecs, every stream the input formats create and the
// output format's default audio codec carry it.
constexpr CodecId APE_CODEC_ID = 0xA0415045u;
