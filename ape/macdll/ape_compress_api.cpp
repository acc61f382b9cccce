// The encoder library's C entry points over libape's encoder.
#include "ape/macdll/ape_compress_api.h"

#include <cstdio>
#include <new>
#include <string>

#include "ape/api/encoder_internal.h"
#include "ape/api/path_source.h"
#include "ape/api/status.h"
#include "ape/encoder.h"
#include "ape/encoder/compress_error.h"

namespace {

// What a handle of the entry points holds: the encoder once started, and
// the settings made before.
struct CompressHandle {
  // Set by Start and cleared by Finish; AddData and Finish return OutOfOrder while it is null.
  ape_encoder* encoder = nullptr;
  int threads = 1;
  bool replaceExisting = true;
  // A copy held by the handle, so the text is still there after Finish has freed the encoder.
  std::string outputError;
  // Discards an output that was started but not finished. Finish has already nulled the pointer,
  // so a finished encoder is not aborted a second time.
  ~CompressHandle() { ape_encoder_abort(encoder); }
};

CompressHandle* Handle(void* encoder) { return static_cast<CompressHandle*>(encoder); }

// The encoder's own code for a failure of the public encoder.
int CodeOf(CompressHandle* handle, int status) {
  if (status == APE_OK) return ape::ErrorCode::Success;
  const char* detail = ape::api::Detail();
  if (detail != nullptr && *detail != '\0') handle->outputError = detail;
  const int32_t code = ape::api::LastCode(handle->encoder);
  // The encoder's own code takes precedence; the coarser public status is translated only when
  // that code is 0.
  if (code != 0) return code;
  switch (status) {
    case APE_ERROR_INVALID_ARGUMENT: return ape::ErrorCode::InvalidParameter;
    case APE_ERROR_NO_MEMORY: return ape::ErrorCode::InsufficientMemory;
    case APE_ERROR_UNSUPPORTED: return ape::CompressError::UnsupportedFormat;
    case APE_ERROR_STATE: return ape::CompressError::OutOfOrder;
    case APE_ERROR_OUT_OF_RANGE: return ape::CompressError::InputTooLarge;
    default: return ape::CompressError::InvalidOutputFile;
  }
}
}  // namespace

extern "C" {

int APE_STDCALL GetInterfaceCompatibility(int version, int displayWarnings, void* /*parentWindow*/) {
  if (version >= 3930 && version <= ape::kCompressApiVersion) return 0;
  if (displayWarnings != 0) {
    std::fprintf(stderr, "MACDll: this encoder library works with APE versions 3930 to %d, not %d\n",
                 ape::kCompressApiVersion, version);
  }
  return -1;
}

void* APE_STDCALL c_APECompress_Create(int* errorCode) {
  auto* handle = new (std::nothrow) CompressHandle;
  if (errorCode != nullptr) {
    *errorCode = handle != nullptr ? ape::ErrorCode::Success : ape::ErrorCode::InsufficientMemory;
  }
  return handle;
}

int APE_STDCALL c_APECompress_Start(void* encoder, const char* outputFileName, const ape::WaveFormatEx* format,
                                    int maxAudioBytes, int compressionLevel, const void* headerData,
                                    int headerBytes) {
  CompressHandle* handle = Handle(encoder);
  if (handle == nullptr || outputFileName == nullptr || format == nullptr || maxAudioBytes < -1 || headerBytes < -1 ||
      (headerBytes > 0 && headerData == nullptr)) {
    return ape::ErrorCode::InvalidParameter;
  }
  // One handle writes one file at a time. After Finish the pointer is null again, so the same
  // handle can start another file.
  if (handle->encoder != nullptr) return ape::CompressError::OutOfOrder;
  handle->outputError.clear();
  // Only plain PCM with tightly packed samples is accepted: 16-bit stereo must have a block align
  // of 2 * (16 / 8) = 4.
  if (format->wFormatTag != 1 || format->nBlockAlign != format->nChannels * (format->wBitsPerSample / 8)) {
    return ape::CompressError::UnsupportedFormat;
  }
  // Accepts exactly 1000, 2000, 3000, 4000 and 5000; a value in between, such as 2500, is refused
  // rather than rounded.
  if (compressionLevel < 1000 || compressionLevel > 5000 || compressionLevel % 1000 != 0) {
    return ape::CompressError::UnsupportedLevel;
  }
  ape_encoder_format wanted{};
  wanted.channels = format->nChannels;
  wanted.sample_rate = format->nSamplesPerSec;
  wanted.bits_per_sample = format->wBitsPerSample;
  wanted.compression_level = static_cast<unsigned>(compressionLevel);
  int status = APE_OK;
  const std::string name = ape::api::Utf8FromPlatformName(outputFileName);
  handle->encoder = ape_encoder_open_file(name.c_str(), &wanted, handle->replaceExisting ? APE_ENCODE_REPLACE : 0, &status);
  if (handle->encoder == nullptr) {
    // An unsupported format says nothing about the output file, so this returns before any text is
    // stored and outputError stays empty.
    if (status == APE_ERROR_UNSUPPORTED) return ape::CompressError::UnsupportedFormat;
    handle->outputError = ape::api::Detail();
    if (status == APE_ERROR_INVALID_ARGUMENT) return ape::ErrorCode::InvalidParameter;
    return ape::CompressError::InvalidOutputFile;
  }
  // This and the next two settings must be in place before the zero-byte write at the end, which
  // already creates the output.
  ape::api::SetAudioBytes(handle->encoder, maxAudioBytes);
  ape_encoder_set_threads(handle->encoder, static_cast<unsigned>(handle->threads < 1 ? 1 : handle->threads));
  // Zero and -1 differ: 0 sets an empty header, while -1 skips the call so that no header is
  // stored.
  if (headerBytes >= 0) ape_encoder_set_wav_header(handle->encoder, headerData, static_cast<size_t>(headerBytes));
  // The output is made now, as the entry point promises.
  return CodeOf(handle, ape::api::WriteBytes(handle->encoder, nullptr, 0));
}

int APE_STDCALL c_APECompress_AddData(void* encoder, unsigned char* data, int bytes) {
  CompressHandle* handle = Handle(encoder);
  if (handle == nullptr || bytes < 0 || (bytes > 0 && data == nullptr)) return ape::ErrorCode::InvalidParameter;
  if (handle->encoder == nullptr) return ape::CompressError::OutOfOrder;
  return CodeOf(handle, ape::api::WriteBytes(handle->encoder, data, static_cast<size_t>(bytes)));
}

int APE_STDCALL c_APECompress_Finish(void* encoder, unsigned char* terminatingData, int terminatingBytes,
                                     int wavTerminatingBytes) {
  CompressHandle* handle = Handle(encoder);
  // The WAV bytes are a prefix of the tail, so their count cannot exceed the total: with 100
  // terminating bytes of which 60 are WAV, the other 40 follow them.
  if (handle == nullptr || terminatingBytes < 0 || wavTerminatingBytes < 0 || wavTerminatingBytes > terminatingBytes ||
      (terminatingBytes > 0 && terminatingData == nullptr)) {
    return ape::ErrorCode::InvalidParameter;
  }
  if (handle->encoder == nullptr) return ape::CompressError::OutOfOrder;
  ape_encoder* started = handle->encoder;
  handle->encoder = nullptr;  // freed by the finish, whatever its result
  int32_t code = 0;
  // The failure code comes back through &code because the encoder no longer exists afterwards, so
  // CodeOf, which asks the encoder for its last code, cannot be used here.
  const int status = ape::api::FinishWithTail(started, terminatingData, static_cast<size_t>(terminatingBytes),
                                              static_cast<size_t>(wavTerminatingBytes), &code);
  if (status != APE_OK) {
    const char* detail = ape::api::Detail();
    if (detail != nullptr && *detail != '\0') handle->outputError = detail;
    return code != 0 ? code : ape::CompressError::OutOfOrder;
  }
  return ape::ErrorCode::Success;
}

// The cast back to CompressHandle is what makes delete run the destructor and so abort an
// unfinished encoder.
void APE_STDCALL c_APECompress_Destroy(void* encoder) { delete Handle(encoder); }

}  // extern "C"

#if !defined(APE_BUILDING_MACDLL)
namespace ape {

namespace {
void SetThreads(void* encoder, int threads) {
  // Start reads this value once, so a change made later affects only the next file started on this
  // handle.
  if (encoder != nullptr) Handle(encoder)->threads = threads < 1 ? 1 : threads;
}
void SetReplaceExisting(void* encoder, int replace) {
  // Also read only by Start, where it decides whether APE_ENCODE_REPLACE is passed when the file
  // is opened.
  if (encoder != nullptr) Handle(encoder)->replaceExisting = replace != 0;
}
// The pointer refers to the handle's own string: copy the text before the next Start or failing
// call, which may change it, and before Destroy, which frees it.
const char* OutputError(void* encoder) { return encoder != nullptr ? Handle(encoder)->outputError.c_str() : ""; }
}  // namespace

// Fills the three optional extras as well as the six entry points. A caller that may instead hold
// a table from a loaded library must test those extras for null before using them.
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
