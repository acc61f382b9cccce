#pragma once
// The encoder library's C entry points, as the plug-in's muxer loads them
// by name from MACDll (LoadLibraryA / dlopen). Results are 0 for success or
// an ErrorCode / CompressError value.

#include "ape/container/wave_format.h"

#if defined(_WIN32) && !defined(_WIN64)
#define APE_STDCALL __stdcall
#else
#define APE_STDCALL
#endif

#if defined(_WIN32)
#if defined(APE_BUILDING_MACDLL)
#define APE_COMPRESS_EXPORT __declspec(dllexport)
#else
#define APE_COMPRESS_EXPORT
#endif
#else
#define APE_COMPRESS_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// 0 when this library can work with hosts built for that APE version
// (3930..3990); otherwise -1, with a message on standard error when
// displayWarnings is set. parentWindow is not used.
APE_COMPRESS_EXPORT int APE_STDCALL GetInterfaceCompatibility(int version, int displayWarnings,
                                                              void* parentWindow);

// A new encoder, or null with *errorCode set (errorCode may be null).
APE_COMPRESS_EXPORT void* APE_STDCALL c_APECompress_Create(int* errorCode);

// Starts writing a version 3990 file. outputFileName is in the system code
// page (the file system's bytes on POSIX). maxAudioBytes is the PCM to come
// or -1 when unknown. headerData / headerBytes is the WAV header to store;
// headerBytes -1 stores none and the decoder makes the canonical one.
APE_COMPRESS_EXPORT int APE_STDCALL c_APECompress_Start(void* encoder, const char* outputFileName,
                                                        const ape::WaveFormatEx* format, int maxAudioBytes,
                                                        int compressionLevel, const void* headerData,
                                                        int headerBytes);

APE_COMPRESS_EXPORT int APE_STDCALL c_APECompress_AddData(void* encoder, unsigned char* data, int bytes);

// Writes the file: terminatingBytes of terminatingData follow the audio, the
// first wavTerminatingBytes of them being the WAV file's trailing bytes.
APE_COMPRESS_EXPORT int APE_STDCALL c_APECompress_Finish(void* encoder, unsigned char* terminatingData,
                                                         int terminatingBytes, int wavTerminatingBytes);

// Frees the encoder; an unfinished output is discarded.
APE_COMPRESS_EXPORT void APE_STDCALL c_APECompress_Destroy(void* encoder);

}  // extern "C"

namespace ape {

using GetInterfaceCompatibilityFn = int(APE_STDCALL*)(int, int, void*);
using ApeCompressCreateFn = void*(APE_STDCALL*)(int*);
using ApeCompressStartFn = int(APE_STDCALL*)(void*, const char*, const WaveFormatEx*, int, int, const void*, int);
using ApeCompressAddDataFn = int(APE_STDCALL*)(void*, unsigned char*, int);
using ApeCompressFinishFn = int(APE_STDCALL*)(void*, unsigned char*, int, int);
using ApeCompressDestroyFn = void(APE_STDCALL*)(void*);
using ApeCompressSetThreadsFn = void (*)(void*, int);
using ApeCompressSetReplaceExistingFn = void (*)(void*, int);
using ApeCompressOutputErrorFn = const char* (*)(void*);

// The six entry points as one table, filled from a loaded library or from
// the functions linked into this program.
struct ApeCompressApi {
  GetInterfaceCompatibilityFn getInterfaceCompatibility = nullptr;
  ApeCompressCreateFn create = nullptr;
  ApeCompressStartFn start = nullptr;
  ApeCompressAddDataFn addData = nullptr;
  ApeCompressFinishFn finish = nullptr;
  ApeCompressDestroyFn destroy = nullptr;
  // Optional extras that only the linked entry points have; the encoder
  // library's six do not.
  // Before start: code frames on this many threads.
  ApeCompressSetThreadsFn setThreads = nullptr;
  // Before start: 0 keeps an existing regular file of the output's name
  // (start then fails); the library itself always replaces one.
  ApeCompressSetReplaceExistingFn setReplaceExisting = nullptr;
  // After a failure of the output file: one line naming it and the
  // system's reason ("" when the output did not fail).
  ApeCompressOutputErrorFn outputError = nullptr;
};

// The entry points linked into this program.
ApeCompressApi LinkedCompressApi();

// The version the C entry points write.
constexpr int kCompressApiVersion = 3990;

}  // namespace ape
