#pragma once
// The "ape" output format: hands the PCM packets to the external APE encoder
// library, loaded for each output, which writes the file itself.
#include <cstdint>

#include "ape/container/wave_format.h"
#include "framework/format.h"
#include "ape/macdll/ape_compress_api.h"
#include "host/library_loader.h"

namespace host {

// Private record of an output; the framework allocates it zero-filled.
struct ApeMuxerContext {
  ape::ApeCompressCreateFn create;
  ape::ApeCompressDestroyFn destroy;
  ape::ApeCompressStartFn start;
  ape::ApeCompressAddDataFn addData;
  ape::ApeCompressFinishFn finish;
  void* encoder;
  LibraryHandle library;
  ape::WaveFormatEx format;
  // Set once the encoder refused data: the output is incomplete and the
  // trailer must not finish it as if it were whole.
  int32_t failed;
};

constexpr int32_t kEncoderInterfaceVersion = 3990;
constexpr int32_t kEncoderCompressionLevel = 3000;
constexpr const char* kEncoderLibraryName = "MACDll.dll";

int ape_write_header(AVFormatContext* context);
int ape_write_packet(AVFormatContext* context, AVPacket* packet);
int ape_write_trailer(AVFormatContext* context);

}  // namespace host
