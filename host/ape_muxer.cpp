/*
 * Drives an encoder library through one output: the header call loads it, resolves its entry
 * points, creates an encoder and starts it on the output name; packets then feed it, and the
 * trailer finishes, destroys and unloads it. All state sits in the context's private record. A
 * non-null library marks an output as started, and a non-null encoder lets packets and the trailer
 * through. Each failing path in the header call after loading unloads the library and zeroes the
 * record again.
 */
#include "host/ape_muxer.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "ape/encoder/compress_error.h"
#include "framework/log.h"

namespace host {
namespace {

// Returned when setup fails or a call comes in the wrong state; kErrorIo is for an encoder that
// refused data or could not finish.
constexpr int kFailure = -1;
constexpr int kErrorIo = -5;

ApeMuxerContext* Record(AVFormatContext* context) {
  return static_cast<ApeMuxerContext*>(context->priv_data);
}

// Stores the lookup result even when it is null, so *out must not be called after a false return.
template <class Function>
bool Find(LibraryHandle library, const char* name, Function* out) {
  *out = reinterpret_cast<Function>(FindEntryPoint(library, name));
  return *out != nullptr;
}

// Gives up the library and forgets the entry points.
void Unload(ApeMuxerContext* record) {
  ReleaseLibrary(record->library);
  // Zeroing also clears encoder and failed: later packet or trailer calls return kFailure, and a
  // new header call can start over.
  std::memset(record, 0, sizeof(*record));
}

// "WHAT (error code: N)", then the code in words when the encoder library
// documents it, and for a file that could not be created or written the
// system's reason (the library shares this thread's C runtime, and errno
// was cleared before the call).
std::string Describe(const char* what, int32_t code, int systemError) {
  std::string text = std::string(what) + " (error code: " + std::to_string(code) + ")";
  const std::string words = ape::CompressErrorText(code);
  // INT32_MIN stands for a code without a text of its own, so its answer is the fallback wording;
  // a code that yields the same words gets only its number.
  if (words != ape::CompressErrorText(INT32_MIN)) text += ": " + words;
  const bool fileError = code == ape::CompressError::InvalidOutputFile || code == ape::ErrorCode::WriteFailed;
  if (fileError && systemError != 0) text += std::string(": ") + std::strerror(systemError);
  return text;
}

}  // namespace

int ape_write_header(AVFormatContext* context) {
  ApeMuxerContext* record = Record(context);
  if (record->library != nullptr) return kFailure;  // already started

  record->library = LoadLibraryByName(kEncoderLibraryName);
  if (record->library == nullptr) {
    av_log(context, AV_LOG_ERROR, "cannot load the encoder library %s: %s", kEncoderLibraryName,
           LastLibraryError().c_str());
    return kFailure;
  }

  ape::GetInterfaceCompatibilityFn compatibility = nullptr;
  if (!Find(record->library, "GetInterfaceCompatibility", &compatibility)) {
    av_log(context, AV_LOG_ERROR, "the encoder library %s has no GetInterfaceCompatibility", kEncoderLibraryName);
    Unload(record);
    return kFailure;
  }
  if (compatibility(kEncoderInterfaceVersion, 1, nullptr) != 0) {
    av_log(context, AV_LOG_ERROR, "the encoder library %s does not write version %d files", kEncoderLibraryName,
           int(kEncoderInterfaceVersion));
    Unload(record);
    return kFailure;
  }
  // All five lookups run, and the last one that fails is named: with both Create and Finish
  // absent, the message says c_APECompress_Finish.
  const char* missing = nullptr;
  if (!Find(record->library, "c_APECompress_Create", &record->create)) missing = "c_APECompress_Create";
  if (!Find(record->library, "c_APECompress_Destroy", &record->destroy)) missing = "c_APECompress_Destroy";
  if (!Find(record->library, "c_APECompress_Start", &record->start)) missing = "c_APECompress_Start";
  if (!Find(record->library, "c_APECompress_AddData", &record->addData)) missing = "c_APECompress_AddData";
  if (!Find(record->library, "c_APECompress_Finish", &record->finish)) missing = "c_APECompress_Finish";
  if (missing != nullptr) {
    av_log(context, AV_LOG_ERROR, "the encoder library %s has no %s", kEncoderLibraryName, missing);
    Unload(record);
    return kFailure;
  }

  // The encoder takes 16-bit PCM; a stream that declares another width, or
  // no stream at all, cannot be written.
  AVCodecContext* codec = context->nb_streams > 0 ? context->streams[0]->codec : nullptr;
  // nChannels has 16 bits, hence the upper limit. A width of 0 counts as undeclared and is taken
  // as 16. No encoder exists yet, so unloading is enough cleanup here.
  if (codec == nullptr || codec->channels <= 0 || codec->channels > 0xFFFF ||
      codec->sample_rate <= 0 || (codec->bits_per_sample != 0 && codec->bits_per_sample != 16)) {
    if (codec == nullptr) {
      av_log(context, AV_LOG_ERROR, "no audio stream to write");
    } else {
      av_log(context, AV_LOG_ERROR, "the APE output takes 16-bit PCM, not %d channels of %d bits at %d Hz",
             codec->channels, codec->bits_per_sample, codec->sample_rate);
    }
    Unload(record);
    return kFailure;
  }
  ape::WaveFormatEx& format = record->format;
  format.wFormatTag = 1;
  format.nChannels = uint16_t(codec->channels);
  format.nSamplesPerSec = uint32_t(codec->sample_rate);
  // Two bytes per sample: stereo at 44100 Hz gives a block of 4 bytes and 176400 bytes per second.
  format.nBlockAlign = uint16_t(codec->channels * 2);
  format.nAvgBytesPerSec = uint32_t(format.nBlockAlign) * uint32_t(codec->sample_rate);
  format.wBitsPerSample = 16;
  format.cbSize = 0;

  int error = 0;
  record->encoder = record->create(&error);
  if (record->encoder == nullptr) {
    av_log(context, AV_LOG_ERROR, "%s", Describe("Error creating encoder", error, 0).c_str());
    Unload(record);
    return kFailure;
  }
  errno = 0;
  const int32_t started = record->start(record->encoder, context->filename, &record->format, -1,
                                        kEncoderCompressionLevel, nullptr, -1);
  // Saved at once, because logging and building the message may change errno.
  const int systemError = errno;
  if (started != 0) {
    av_log(context, AV_LOG_ERROR, "%s", Describe("Error starting encoder", started, systemError).c_str());
    // The encoder must go first: Unload releases the library holding the destroy code and clears
    // the pointer to it.
    record->destroy(record->encoder);
    Unload(record);
    return kFailure;
  }
  return 0;
}

int ape_write_packet(AVFormatContext* context, AVPacket* packet) {
  ApeMuxerContext* record = Record(context);
  // Null before a successful header call and again after the trailer.
  if (record->encoder == nullptr) return kFailure;
  errno = 0;
  int32_t result = record->addData(record->encoder, packet->data, packet->size);
  const int systemError = errno;
  if (result != 0) {
    av_log(context, AV_LOG_ERROR, "%s", Describe("Encoding error", result, systemError).c_str());
    // Stays set until the trailer's Unload, so one refused packet makes the trailer return
    // kErrorIo even if later packets are accepted.
    record->failed = 1;
    return kErrorIo;
  }
  return 0;
}

int ape_write_trailer(AVFormatContext* context) {
  ApeMuxerContext* record = Record(context);
  // A second trailer call also ends here, since the first one zeroed the record.
  if (record->encoder == nullptr) return kFailure;
  int result = 0;
  if (record->failed != 0) {
    // Some data never reached the encoder: leave the output unfinished so
    // that it cannot pass for a complete file.
    result = kErrorIo;
  } else {
    errno = 0;
    const int32_t finished = record->finish(record->encoder, nullptr, 0, 0);
    const int systemError = errno;
    if (finished != 0) {
      av_log(context, AV_LOG_ERROR, "%s", Describe("Error finishing encoder", finished, systemError).c_str());
      result = kErrorIo;
    }
  }
  // Reached whether finishing succeeded, failed or was skipped, so the encoder and library are
  // released in each case; result is a local and survives the zeroing.
  record->destroy(record->encoder);
  Unload(record);
  return result;
}

}  // namespace host
