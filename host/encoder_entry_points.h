#pragma once
// The entry points of the external APE encoder library, as the muxer calls
// them (standard calling convention on 32-bit Windows).
#include <cstdint>

#include "ape/container/wave_format.h"
#include "host/plugin_export.h"

namespace host {

using EncoderHandle = void*;

using EncoderCompatibilityFunction = int32_t(PLUGIN_STDCALL*)(int32_t version,
                                                               int32_t displayWarning,
                                                               void* parentWindow);
using EncoderCreateFunction = EncoderHandle(PLUGIN_STDCALL*)(int32_t* errorCode);
using EncoderDestroyFunction = void(PLUGIN_STDCALL*)(EncoderHandle encoder);
using EncoderStartFunction = int32_t(PLUGIN_STDCALL*)(EncoderHandle encoder,
                                                       const char* outputName,
                                                       const ape::WaveFormatEx* format,
                                                       int32_t maxAudioBytes,
                                                       int32_t compressionLevel,
                                                       const void* headerData,
                                                       int32_t headerBytes);
using EncoderAddDataFunction = int32_t(PLUGIN_STDCALL*)(EncoderHandle encoder, unsigned char* data,
                                                         int32_t bytes);
using EncoderFinishFunction = int32_t(PLUGIN_STDCALL*)(EncoderHandle encoder,
                                                        unsigned char* terminatingData,
                                                        int32_t terminatingBytes,
                                                        int32_t wavTerminatingBytes);

}  // namespace host
