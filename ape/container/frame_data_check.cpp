#include "ape/container/frame_data_check.h"

namespace ape {

int64_t MissingFrameDataBytes(const ApeFileInfo& info, int32_t fileSize) {
  int64_t expectedEnd = 0;
  if (info.descriptor) {
    const ApeDescriptor& d = *info.descriptor;
    const bool storedHeader = (info.formatFlags & FormatFlag::CreateWavHeader) == 0;
    const uint64_t frameData = (uint64_t{d.frameDataBytesHigh} << 32) | d.frameDataBytes;
    expectedEnd = int64_t{info.junkHeaderBytes} + d.descriptorBytes + d.headerBytes + d.seekTableBytes +
                  (storedHeader ? d.wavHeaderBytes : 0) + d.wavTerminatingBytes;
    // A length beyond what any file here can hold is taken as it stands.
    expectedEnd += frameData > (uint64_t{1} << 40) ? (int64_t{1} << 40) : static_cast<int64_t>(frameData);
  } else if (info.totalFrames > 0 && info.seekTableElements >= info.totalFrames && info.seekByteTable) {
    // The last frame must hold at least one byte.
    expectedEnd = int64_t{info.junkHeaderBytes} + info.seekByteTable[info.totalFrames - 1] + 1 +
                  info.wavTerminatingBytes;
  }
  return expectedEnd > fileSize ? expectedEnd - fileSize : 0;
}

}  // namespace ape
