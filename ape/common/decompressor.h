#pragma once
#include <cstdint>

#include "ape/container/info_id.h"

namespace ape {

// The decoder interface. Block numbers are relative to the decompressor's
// range.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  // Decodes up to `blocks` blocks into `buffer` (blocks x block align bytes).
  virtual int32_t GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) = 0;
  virtual int32_t Seek(int32_t blockOffset) = 0;
  virtual InfoValue GetInfo(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0) = 0;
};

}  // namespace ape
