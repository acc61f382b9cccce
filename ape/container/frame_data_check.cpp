#include "ape/container/frame_data_check.h"

namespace ape {
namespace {

// File offset where the frame data ends by the header's own account; -1
// when the header does not give its length.
int64_t FrameDataEnd(const ApeFileInfo& info) {
  if (!info.descriptor) return -1;
  const ApeDescriptor& d = *info.descriptor;
  const bool storedHeader = (info.formatFlags & FormatFlag::CreateWavHeader) == 0;
  const uint64_t frameData = (uint64_t{d.frameDataBytesHigh} << 32) | d.frameDataBytes;
  // A length beyond what any file here can hold is taken as it stands.
  return int64_t{info.junkHeaderBytes} + d.descriptorBytes + d.headerBytes + d.seekTableBytes +
         (storedHeader ? d.wavHeaderBytes : 0) +
         (frameData > (uint64_t{1} << 40) ? (int64_t{1} << 40) : static_cast<int64_t>(frameData));
}

}  // namespace

int64_t MissingFrameDataBytes(const ApeFileInfo& info, int64_t fileSize) {
  int64_t expectedEnd = 0;
  const int64_t framesEnd = FrameDataEnd(info);
  if (framesEnd >= 0) {
    expectedEnd = framesEnd + info.descriptor->wavTerminatingBytes;
  } else if (info.totalFrames > 0 && info.seekTableElements >= info.totalFrames && info.seekByteTable) {
    // The last frame must hold at least one byte.
    expectedEnd = int64_t{info.junkHeaderBytes} + static_cast<int64_t>(info.seekByteTable[info.totalFrames - 1]) + 1 +
                  info.wavTerminatingBytes;
  }
  return expectedEnd > fileSize ? expectedEnd - fileSize : 0;
}

FrameDataCut FindFrameDataCut(const ApeFileInfo& info, int64_t fileSize) {
  FrameDataCut cut;
  cut.missingBytes = MissingFrameDataBytes(info, fileSize);
  // Frames are found through the seek table; a short one says nothing.
  if (cut.missingBytes == 0 || info.totalFrames <= 0 || !info.seekByteTable ||
      info.seekTableElements < info.totalFrames) {
    return cut;
  }
  const int32_t frames = info.totalFrames;
  const int64_t framesEnd = FrameDataEnd(info);
  if (framesEnd >= 0 && fileSize >= framesEnd) return cut;
  // The first frame that does not start inside the file; the cut lies in
  // the one before it (unless the file ends just where this one starts), or
  // in the last frame when all of them start inside.
  int32_t frame = 0;
  int64_t previous = -1, start = -1;
  while (frame < frames) {
    start = int64_t{info.junkHeaderBytes} + static_cast<int64_t>(info.seekByteTable[frame]);
    if (start <= previous) return cut;  // a table that does not rise says nothing
    if (start >= fileSize) break;
    previous = start;
    ++frame;
  }
  // Without the frame data's length a file that holds every frame's start
  // may still hold every frame whole.
  if (frame == frames && framesEnd < 0) return cut;
  cut.firstLostFrame = frame == 0 || (frame < frames && start == fileSize) ? frame : frame - 1;
  return cut;
}

int64_t StatedAudioEnd(const ApeFileInfo& info) {
  const int64_t framesEnd = FrameDataEnd(info);
  return framesEnd < 0 ? -1 : framesEnd + info.descriptor->wavTerminatingBytes;
}

int64_t LeastAudioEnd(const ApeFileInfo& info) {
  if (info.totalFrames <= 0 || info.seekTableElements < info.totalFrames || !info.seekByteTable) return 0;
  // The last frame must hold at least one byte.
  return int64_t{info.junkHeaderBytes} + static_cast<int64_t>(info.seekByteTable[info.totalFrames - 1]) + 1 + info.wavTerminatingBytes;
}

}  // namespace ape
