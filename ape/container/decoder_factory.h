#pragma once
#include <cstdint>

namespace ape {

class ApeInfo;
class Decompressor;

// Picks the decoder by file version and builds it on `info`, which a built
// decoder takes over. errorCode must be 0 on entry.
Decompressor* CreateDecompressorCore(ApeInfo* info, int32_t startBlock, int32_t finishBlock,
                                     int32_t* errorCode);
// As above with its own error variable; copies it out when errorCode is given.
Decompressor* CreateDecompressor(ApeInfo* info, int32_t startBlock, int32_t finishBlock,
                                 int32_t* errorCode);

}  // namespace ape
