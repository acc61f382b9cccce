#pragma once
#include <cstdint>

namespace ape {

class ApeInfo;
class BitReader;
class Decompressor;

// Builds the residual reader of a file version: LegacyBitReader below 3900,
// the range-coded reader from 3900. The source answers InfoId queries
// (InfoId::Io gives the FileIo). Check InitResult() before use.
BitReader* CreateLegacyBitReader(Decompressor* source, int32_t version);

// Builds the decompressor for files older than version 3930, as its
// constructor would: the object takes `info` over and reports through
// errorCode; nullptr only when it cannot be allocated.
Decompressor* NewLegacyDecompressor(int32_t* errorCode, ApeInfo* info, int64_t startBlock,
                                    int64_t finishBlock);

}  // namespace ape
