// A stand-in for apeplugin.dll with one fault chosen at build time, to show
// that check_exports.sh notices it:
//   FIXTURE_CDECL_HEADER   FillWaveHeader with the C calling convention
//   FIXTURE_NO_HEADER      FillWaveHeader not exported
//   FIXTURE_EXTRA_EXPORT   one more exported function
// Decoration is tested by linking without --kill-at.
#include <cstdint>

#define FIXTURE_EXPORT extern "C" __declspec(dllexport)

FIXTURE_EXPORT int32_t plugin_open(void* slot) { return slot != nullptr ? 0 : 1; }

FIXTURE_EXPORT int32_t __stdcall FillWaveFormatEx(void* format, int32_t a, int32_t b, int32_t c) {
  return format != nullptr ? a + b + c : 0;
}

#if !defined(FIXTURE_NO_HEADER)
#if defined(FIXTURE_CDECL_HEADER)
FIXTURE_EXPORT int32_t FillWaveHeader(void* header, int32_t a, void* format, int32_t b)
#else
FIXTURE_EXPORT int32_t __stdcall FillWaveHeader(void* header, int32_t a, void* format, int32_t b)
#endif
{
  return header != format ? a + b : 0;
}
#endif

#if defined(FIXTURE_EXTRA_EXPORT)
FIXTURE_EXPORT int32_t plugin_debug_hook() { return 0; }
#endif
