#pragma once
#include <cstdint>

namespace ape {

// The check value of frames stored without a CRC: the 32-bit wrapping sum of
// the magnitudes of the output channel values (both channels of a stereo
// frame, after undoing the mid/side split); 0 for other channel counts.
int32_t LegacyFrameChecksum(const int32_t* x, const int32_t* y, int32_t channels, int32_t blocks);

}  // namespace ape
