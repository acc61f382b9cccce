#pragma once
// What the public API tells of a stream, from its parsed header.
#include "ape/container/ape_file_info.h"
#include "ape/decoder.h"

namespace ape::api {

// fileBytes < 0: the file's size is not known (a stream, a demuxer's frames).
void FillStreamInfo(const ApeFileInfo& header, int64_t fileBytes, ape_stream_info* info);

}  // namespace ape::api
