#pragma once
#include <cstdint>

namespace ape {

class ApeInfo;
class BitReader;
class Decompressor;

// Builds the reader for files older than version 3900.
BitReader* CreateLegacyBitReader(Decompressor* source, int32_t version);

// Builds the decompressor for files older than version 3930, as its
// constructor would: the object takes `info` over and reports through
// errorCode; nullptr only when it cannot be allocated.
Decompressor* NewLegacyDecompressor(int32_t* errorCode, ApeInfo* info, int32_t startBlock,
                                    int32_t finishBlock);

}  // namespace ape
