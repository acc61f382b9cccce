// Sum-of-magnitudes check value of frames without a CRC.
#include "ape/legacy/legacy_frame_checksum.h"

#include "ape/legacy/wrap_int.h"

namespace ape {
namespace {
// |v| with wrap-around: the magnitude of -2^31 stays -2^31.
WrapInt Magnitude(WrapInt v) { return v.v < 0 ? -v : v; }
}  // namespace

int32_t LegacyFrameChecksum(const int32_t* x, const int32_t* y, int32_t channels, int32_t blocks) {
  WrapInt sum = 0;
  if (channels == 2) {
    for (int32_t i = 0; i < blocks; ++i) {
      const WrapInt c0 = WrapInt(x[i]) - y[i] / 2;
      const WrapInt c1 = c0 + y[i];
      sum += Magnitude(c0) + Magnitude(c1);
    }
  } else if (channels == 1) {
    for (int32_t i = 0; i < blocks; ++i) sum += Magnitude(x[i]);
  }
  return sum.v;
}

}  // namespace ape
