/*
 * Reads a run of bytes and turns it in place into host words, with zeroes for what is missing.
 */
#include "ape/common/word_io.h"

#include <cstring>

#include "ape/container/error_code.h"

namespace ape {

int32_t ReadWordsLe(FileIo* io, uint32_t* words, uint32_t count, uint32_t* supplied) {
  if (supplied != nullptr) *supplied = 0;
  if (count == 0) return ErrorCode::Success;
  auto* bytes = reinterpret_cast<uint8_t*>(words);
  const uint32_t wanted = count * 4;
  uint32_t got = 0;
  const int32_t result = io->Read(bytes, wanted, &got);
  // A failed read's count is dropped, so the whole buffer is zeroed.
  if (result != 0) got = 0;
  if (got > wanted) got = wanted;
  std::memset(bytes + got, 0, wanted - got);
  // Rounds up: 5 bytes give (5 + 3) / 4 = 2 words.
  if (supplied != nullptr) *supplied = (got + 3) / 4;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* b = bytes + 4 * i;
    words[i] = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
  }
  return result != 0 ? ErrorCode::ReadFailed : ErrorCode::Success;
}

}  // namespace ape
