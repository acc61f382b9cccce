// The module's exported WAV helpers, for hosts that build PCM headers with
// the module's own routines.
#include "ape/container/wave_format.h"
#include "host/plugin_export.h"

// The ape:: qualifier picks the library routine over this wrapper, which has the same name. extern
// "C" keeps the exported name free of C++ mangling.
extern "C" PLUGIN_EXPORT int32_t PLUGIN_STDCALL FillWaveFormatEx(ape::WaveFormatEx* format,
                                                                 int32_t sampleRate,
                                                                 int32_t bitsPerSample,
                                                                 int32_t channels) {
  return ape::FillWaveFormatEx(format, sampleRate, bitsPerSample, channels);
}

// The header buffer comes without a size, so the caller must provide room for whatever the routine
// writes.
extern "C" PLUGIN_EXPORT int32_t PLUGIN_STDCALL FillWaveHeader(void* header, int32_t audioBytes,
                                                               const ape::WaveFormatEx* format,
                                                               int32_t terminatingBytes) {
  return ape::FillWaveHeader(header, audioBytes, format, terminatingBytes);
}
