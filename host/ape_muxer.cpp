#include "host/ape_muxer.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

constexpr int kFailure = -1;
constexpr int kErrorIo = -5;

ApeMuxerContext* Record(AVFormatContext* context) {
  return static_cast<ApeMuxerContext*>(context->priv_data);
}

template <class Function>
bool Find(LibraryHandle library, const char* name, Function* out) {
  *out = reinterpret_cast<Function>(FindEntryPoint(library, name));
  return *out != nullptr;
}

void Message(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Gives up the library and forgets the entry points.
void Unload(ApeMuxerContext* record) {
  ReleaseLibrary(record->library);
  std::memset(record, 0, sizeof(*record));
}

}  // namespace

int ape_write_header(AVFormatContext* context) {
  ApeMuxerContext* record = Record(context);
  if (record->library != nullptr) return kFailure;  // already started

  record->library = LoadLibraryByName(kEncoderLibraryName);
  if (record->library == nullptr) return kFailure;

  ape::GetInterfaceCompatibilityFn compatibility = nullptr;
  if (!Find(record->library, "GetInterfaceCompatibility", &compatibility) ||
      compatibility(kEncoderInterfaceVersion, 1, nullptr) != 0) {
    Unload(record);
    return kFailure;
  }
  if (!Find(record->library, "c_APECompress_Create", &record->create) ||
      !Find(record->library, "c_APECompress_Destroy", &record->destroy) ||
      !Find(record->library, "c_APECompress_Start", &record->start) ||
      !Find(record->library, "c_APECompress_AddData", &record->addData) ||
      !Find(record->library, "c_APECompress_Finish", &record->finish)) {
    Unload(record);
    return kFailure;
  }

  // The encoder takes 16-bit PCM; a stream that declares another width, or
  // no stream at all, cannot be written.
  AVCodecContext* codec = context->nb_streams > 0 ? context->streams[0]->codec : nullptr;
  if (codec == nullptr || codec->channels <= 0 || codec->channels > 0xFFFF ||
      codec->sample_rate <= 0 || (codec->bits_per_sample != 0 && codec->bits_per_sample != 16)) {
    Unload(record);
    return kFailure;
  }
  ape::WaveFormatEx& format = record->format;
  format.wFormatTag = 1;
  format.nChannels = uint16_t(codec->channels);
  format.nSamplesPerSec = uint32_t(codec->sample_rate);
  format.nBlockAlign = uint16_t(codec->channels * 2);
  format.nAvgBytesPerSec = uint32_t(format.nBlockAlign) * uint32_t(codec->sample_rate);
  format.wBitsPerSample = 16;
  format.cbSize = 0;

  int error = 0;
  record->encoder = record->create(&error);
  if (record->encoder == nullptr) {
    std::printf("Error creating encoder (error code: %d)\r\n", int(error));
    std::fflush(stdout);
    Unload(record);
    return kFailure;
  }
  if (record->start(record->encoder, context->filename, &record->format, -1,
                    kEncoderCompressionLevel, nullptr, -1) != 0) {
    Message("Error starting encoder.\n");
    record->destroy(record->encoder);
    Unload(record);
    return kFailure;
  }
  return 0;
}

int ape_write_packet(AVFormatContext* context, AVPacket* packet) {
  ApeMuxerContext* record = Record(context);
  if (record->encoder == nullptr) return kFailure;
  int32_t result = record->addData(record->encoder, packet->data, packet->size);
  if (result != 0) {
    std::printf("Encoding error (error code: %d)\r\n", int(result));
    std::fflush(stdout);
    record->failed = 1;
    return kErrorIo;
  }
  return 0;
}

int ape_write_trailer(AVFormatContext* context) {
  ApeMuxerContext* record = Record(context);
  if (record->encoder == nullptr) return kFailure;
  int result = 0;
  if (record->failed != 0) {
    // Some data never reached the encoder: leave the output unfinished so
    // that it cannot pass for a complete file.
    result = kErrorIo;
  } else if (record->finish(record->encoder, nullptr, 0, 0) != 0) {
    Message("Error finishing encoder.\n");
    result = kErrorIo;
  }
  record->destroy(record->encoder);
  Unload(record);
  return result;
}

}  // namespace host
