// Entry points through which decoder creation reaches the legacy decoder.
#include "ape/legacy/legacy_factory.h"

#include <new>

#include "ape/common/range_bit_reader.h"
#include "ape/legacy/legacy_bit_reader.h"
#include "ape/legacy/legacy_decompressor.h"

namespace ape {

// Picks the residual coding by version alone: 3899 still gets a LegacyBitReader, while 3900 gets
// the range-coded reader. A LegacyBitReader that cannot be allocated comes back as nullptr, so
// test the pointer before calling InitResult().
BitReader* CreateLegacyBitReader(Decompressor* source, int32_t version) {
  if (version >= 3900) return CreateRangeBitReader(source, version);
  return new (std::nothrow) LegacyBitReader(source, version);
}

Decompressor* NewLegacyDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock,
                                    int64_t finishBlock) {
  return new (std::nothrow) LegacyDecompressor(errorCode, info, startBlock, finishBlock);
}

}  // namespace ape
