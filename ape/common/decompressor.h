#pragma once
#include <cstdint>
#include <vector>

#include "ape/container/info_id.h"

namespace ape {

// The decoder interface. Block numbers are relative to the decompressor's
// range.
class Decompressor {
 public:
  virtual ~Decompressor() = default;
  // Decodes up to `blocks` blocks into `buffer` (blocks x block align bytes).
  virtual int32_t GetData(void* buffer, int32_t blocks, int32_t* blocksRetrieved) = 0;
  virtual int32_t Seek(int64_t blockOffset) = 0;
  virtual InfoValue GetInfo(InfoId id, InfoValue param1 = 0, InfoValue param2 = 0) = 0;
  // Decodes frame `frame` (an index in the file, whatever the range) alone
  // into buffer, which holds its blocks: 0, ErrorCode::InvalidChecksum when
  // it failed (the buffer then holds silence of its length), or another
  // error (-1 from a source that decodes nothing); *blocksOut gets the
  // blocks written.
  virtual int32_t DecodeFrame(int32_t /*frame*/, void* /*buffer*/, int32_t* blocksOut) {
    if (blocksOut != nullptr) *blocksOut = 0;
    return -1;
  }
  // Appends the frames found failed since the last call, in the order
  // found (a frame that fails each time it is decoded comes each time).
  virtual void TakeFailedFrames(std::vector<int32_t>* /*frames*/) {}
};

}  // namespace ape
