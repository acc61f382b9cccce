/*
 * Exposes the compressor as C functions around an opaque handle, which is a Compressor object
 * owned by the caller. The handle comes from c_APECompress_Create, is passed to the start, data
 * and finish calls, and has to be given to c_APECompress_Destroy in the end. Outside the DLL
 * build, LinkedCompressApi offers the same functions as a table of pointers, with three more
 * settings and queries.
 */
#include "ape/encoder/ape_compress_api.h"

#include <cstdio>
#include <new>

#include "ape/encoder/compress_error.h"
#include "ape/encoder/compressor.h"

extern "C" {

int APE_STDCALL GetInterfaceCompatibility(int version, int displayWarnings, void* /*parentWindow*/) {
  if (version >= 3930 && version <= ape::kCompressApiVersion) return 0;
  // The flag controls only the message; an unsupported version returns -1 either way.
  if (displayWarnings != 0) {
    std::fprintf(stderr, "MACDll: this encoder library works with APE versions 3930 to %d, not %d\n",
                 ape::kCompressApiVersion, version);
  }
  return -1;
}

void* APE_STDCALL c_APECompress_Create(int* errorCode) {
  // With nothrow, a failed allocation gives a null handle and an error code instead of a bad_alloc
  // leaving a C function.
  auto* compressor = new (std::nothrow) ape::Compressor();
  if (errorCode != nullptr) {
    *errorCode = compressor != nullptr ? ape::ErrorCode::Success : ape::ErrorCode::InsufficientMemory;
  }
  return compressor;
}

int APE_STDCALL c_APECompress_Start(void* encoder, const char* outputFileName, const ape::WaveFormatEx* format,
                                    int maxAudioBytes, int compressionLevel, const void* headerData,
                                    int headerBytes) {
  if (encoder == nullptr) return ape::ErrorCode::InvalidParameter;
  // Only the version and level are set here; the other options keep the values EncoderOptions
  // starts with.
  ape::EncoderOptions options;
  options.version = ape::kCompressApiVersion;
  options.compressionLevel = compressionLevel;
  return static_cast<ape::Compressor*>(encoder)->Start(outputFileName, format, maxAudioBytes, options,
                                                       headerData, headerBytes);
}

int APE_STDCALL c_APECompress_AddData(void* encoder, unsigned char* data, int bytes) {
  if (encoder == nullptr) return ape::ErrorCode::InvalidParameter;
  return static_cast<ape::Compressor*>(encoder)->AddData(data, bytes);
}

int APE_STDCALL c_APECompress_Finish(void* encoder, unsigned char* terminatingData, int terminatingBytes,
                                     int wavTerminatingBytes) {
  if (encoder == nullptr) return ape::ErrorCode::InvalidParameter;
  return static_cast<ape::Compressor*>(encoder)->Finish(terminatingData, terminatingBytes, wavTerminatingBytes);
}

// Deleting null does nothing, so no check is needed. The handle must not be used afterwards.
void APE_STDCALL c_APECompress_Destroy(void* encoder) { delete static_cast<ape::Compressor*>(encoder); }

}  // extern "C"

#if !defined(APE_BUILDING_MACDLL)
namespace ape {

namespace {
void SetThreads(void* encoder, int threads) {
  if (encoder != nullptr) static_cast<Compressor*>(encoder)->SetThreads(threads);
}
void SetReplaceExisting(void* encoder, int replace) {
  if (encoder != nullptr) static_cast<Compressor*>(encoder)->SetReplaceExisting(replace != 0);
}
const char* OutputError(void* encoder) {
  // A null handle gives an empty string, so the caller can print the result without a check.
  return encoder != nullptr ? static_cast<Compressor*>(encoder)->OutputError().c_str() : "";
}
}  // namespace

// The first three entries are local to this source and reachable only through the table; the
// others are the exported functions themselves, so both routes behave alike.
ApeCompressApi LinkedCompressApi() {
  ApeCompressApi api;
  api.setThreads = &SetThreads;
  api.setReplaceExisting = &SetReplaceExisting;
  api.outputError = &OutputError;
  api.getInterfaceCompatibility = &GetInterfaceCompatibility;
  api.create = &c_APECompress_Create;
  api.start = &c_APECompress_Start;
  api.addData = &c_APECompress_AddData;
  api.finish = &c_APECompress_Finish;
  api.destroy = &c_APECompress_Destroy;
  return api;
}

}  // namespace ape
#endif
