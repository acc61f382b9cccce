#pragma once
#include <cstdint>
#include <string>

namespace ape {

class ApeInfo;
class Decompressor;
struct ApeFileInfo;

// Picks the decoder by file version and builds it on `info`, which a built
// decoder takes over. errorCode must be 0 on entry.
Decompressor* CreateDecompressorCore(ApeInfo* info, int64_t startBlock, int64_t finishBlock,
                                     int32_t* errorCode);
// As above with its own error variable; copies it out when errorCode is given.
Decompressor* CreateDecompressor(ApeInfo* info, int64_t startBlock, int64_t finishBlock,
                                 int32_t* errorCode);

// Why the decoders would refuse a file with this header, in words (a
// version no decoder reads, a compression level or sample layout the file's
// decoder does not know); empty when the header gives no such reason.
std::string DescribeDecoderRefusal(const ApeFileInfo& info);

}  // namespace ape
