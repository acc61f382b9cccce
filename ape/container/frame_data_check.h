#pragma once
#include <cstdint>

#include "ape/container/ape_file_info.h"

namespace ape {

// How many bytes the file lacks for the frame data (and the terminating WAV
// data after it) that its header promises; 0 when all of it is there or the
// header gives no way to tell. Files of the current layout state their
// frame data length; older ones are judged by the offset of the last frame.
// Decoding does not use this: it is for telling a cut file from a whole one.
int64_t MissingFrameDataBytes(const ApeFileInfo& info, int32_t fileSize);

}  // namespace ape
