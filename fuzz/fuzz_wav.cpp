// The WAV input of `apetool encode` over arbitrary bytes: the header reader
// on a memory stream, then the whole encode job on a file (its trailing
// bytes, unknown lengths and short data included).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ape/codec/wav_reader.h"
#include "ape/convert/audio_encode.h"
#include "ape/macdll/ape_compress_api.h"
#include "temp_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (in == nullptr) return 0;
  ape::WavStream stream;
  const std::string reason = ape::ReadWavHeader(in, &stream);
  std::fclose(in);
  if (!reason.empty()) return 0;
  if (stream.header.size() > size) __builtin_trap();  // kept more than it read
  // The encoder's work grows with the samples; a few seconds of them tell
  // as much as more.
  if (size > (size_t{1} << 20)) return 0;
  const std::string input = fuzz::WriteTempFile("in.wav", data, size);
  const std::string output = fuzz::TempFolder() + "/out.ape";
  ape::AudioEncodeOptions options;
  options.compressionLevel = 1000;
  options.force = true;
  ape::EncodeAudioFile(input.c_str(), output.c_str(), ape::LinkedCompressApi(), options);
  std::remove(output.c_str());
  return 0;
}
