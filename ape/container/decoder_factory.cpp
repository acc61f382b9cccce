// Decoder creation: the frame decompressor from version 3930, the legacy
// decompressor below.
#include "ape/container/decoder_factory.h"

#include <new>

#include "ape/container/ape_info.h"
#include "ape/container/error_code.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/legacy/legacy_factory.h"

namespace ape {

Decompressor* CreateDecompressorCore(ApeInfo* info, int32_t startBlock, int32_t finishBlock,
                                     int32_t* errorCode) {
  // The code must start at 0 because the same variable later tells whether construction failed.
  if (info == nullptr || errorCode == nullptr || *errorCode != 0) return nullptr;
  Decompressor* decompressor = nullptr;
  try {
    const auto version = static_cast<int32_t>(info->GetInfo(InfoId::Version));
    if (version >= 3930) {
      decompressor = new (std::nothrow) FrameDecompressor(errorCode, info, startBlock, finishBlock);
    } else {
      decompressor = NewLegacyDecompressor(errorCode, info, startBlock, finishBlock);
    }
    if (decompressor == nullptr) return nullptr;
    // A constructor reports failure through errorCode, so an object can exist and still be
    // unusable; it is deleted here and the code is left for the caller.
    if (*errorCode != 0) {
      delete decompressor;
      return nullptr;
    }
    return decompressor;
  } catch (...) {
    // When a constructor throws, the assignment never ran, so this deletes a null pointer, which
    // does nothing.
    delete decompressor;
    *errorCode = ErrorCode::Undefined;
    return nullptr;
  }
}

Decompressor* CreateDecompressor(ApeInfo* info, int32_t startBlock, int32_t finishBlock,
                                 int32_t* errorCode) {
  // Starts at 0 whatever the caller's variable holds, since the core refuses a nonzero code.
  int32_t error = 0;
  Decompressor* decompressor = CreateDecompressorCore(info, startBlock, finishBlock, &error);
  if (errorCode != nullptr) *errorCode = error;
  return decompressor;
}

}  // namespace ape
