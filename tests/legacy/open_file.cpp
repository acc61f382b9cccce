/*
 * Parses the bytes into header information first, builds a decoder only if that succeeds, and
 * drains a decoder chunk by chunk into one byte vector.
 */
#include "open_file.h"

#include "ape/container/ape_info.h"
#include "ape/factory/decoder_factory.h"

namespace legacy_test {

Opened OpenBytes(const std::vector<uint8_t>& bytes, int32_t start, int32_t finish) {
  Opened o;
  o.io = std::make_unique<ape::MemoryFileIo>(bytes);
  int32_t infoError = 0;
  // Deleted here only when parsing fails; otherwise the pointer goes on to CreateDecompressor.
  auto* info = new ape::ApeInfo(&infoError, o.io.get());
  if (infoError != 0) {
    delete info;
    o.error = infoError;
    return o;
  }
  o.decoder.reset(ape::CreateDecompressor(info, start, finish, &o.error));
  return o;
}

std::vector<uint8_t> DecodeAll(ape::Decompressor& d, int32_t blockAlign, int32_t chunk, int32_t* status) {
  std::vector<uint8_t> out, buffer(static_cast<size_t>(chunk * blockAlign));
  *status = 0;
  for (;;) {
    int32_t got = -1;
    const int32_t r = d.GetData(buffer.data(), chunk, &got);
    if (r != 0) {
      *status = r;
      return out;
    }
    if (got == 0) return out;
    // got counts blocks, so a short chunk adds only its own bytes.
    out.insert(out.end(), buffer.begin(), buffer.begin() + got * blockAlign);
  }
}

}  // namespace legacy_test
