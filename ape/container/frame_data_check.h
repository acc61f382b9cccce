#pragma once
#include <cstdint>

#include "ape/container/ape_file_info.h"

namespace ape {

// How many bytes the file lacks for the frame data (and the terminating WAV
// data after it) that its header promises; 0 when all of it is there or the
// header gives no way to tell. Files of the current layout state their
// frame data length; older ones are judged by the offset of the last frame.
// Decoding does not use this: it is for telling a cut file from a whole one.
int64_t MissingFrameDataBytes(const ApeFileInfo& info, int64_t fileSize);

// Where a cut file ends, in frames.
struct FrameDataCut {
  int64_t missingBytes = 0;  // as MissingFrameDataBytes; 0: the file is whole
  // The frame the file ends inside: it and every later frame are lost.
  // -1 when the frames are all there (only data after them is missing), or
  // when the header does not say where the last frame ends.
  int32_t firstLostFrame = -1;
};

FrameDataCut FindFrameDataCut(const ApeFileInfo& info, int64_t fileSize);

// Where the audio ends (frames and terminating WAV data) as the header of a
// current-layout file states it; -1 for older files, which do not state it.
int64_t StatedAudioEnd(const ApeFileInfo& info);

// The least the audio of any file can end at: after the last frame's first
// byte and the terminating WAV data (0 when the seek table cannot say).
int64_t LeastAudioEnd(const ApeFileInfo& info);

}  // namespace ape
