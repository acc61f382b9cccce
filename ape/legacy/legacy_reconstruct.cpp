// PCM bytes and CRC of a decoded legacy frame.
#include "ape/legacy/legacy_reconstruct.h"

#include "ape/common/crc32.h"
#include "ape/legacy/wrap_int.h"

namespace ape {
namespace {
// Writes samples low byte first and feeds each byte to the CRC as it is stored, so the check
// covers the PCM exactly as written. It knows no buffer size: the caller's output must hold blocks
// * channels * bytes per sample.
class PcmWriter {
 public:
  explicit PcmWriter(uint8_t* out) : out_(out) {}

  void Byte(uint32_t b) {
    const auto v = static_cast<uint8_t>(b);
    *out_++ = v;
    crc_ = Crc32Byte(crc_, v);
    wrote_ = true;
  }
  void Sample16(int32_t v) {
    Byte(static_cast<uint32_t>(v));
    Byte(static_cast<uint32_t>(v) >> 8);
  }
  void Sample24(int32_t v) {
    // Negative values go through (v + 2^23) | 2^23, which is the 24-bit
    // two's complement for every value that fits.
    uint32_t u = static_cast<uint32_t>(v);
    // The addition wraps: -1 becomes 0x7FFFFF, and the OR restores the sign bit to give 0xFFFFFF.
    if (v < 0) u = (u + 0x800000u) | 0x800000u;
    Byte(u);
    Byte(u >> 8);
    Byte(u >> 16);
  }
  void Sample8(int32_t v, bool offset) {
    // Byte keeps the low eight bits, so subtracting 128 equals adding it: 0 becomes 0x80 and -128
    // becomes 0x00.
    Byte(offset ? static_cast<uint32_t>(v) - 128u : static_cast<uint32_t>(v));
  }
  uint32_t Crc() const { return wrote_ ? crc_ ^ 0xFFFFFFFFu : 0; }

 private:
  uint8_t* out_;
  uint32_t crc_ = 0xFFFFFFFFu;
  bool wrote_ = false;
};
}  // namespace

int32_t ReconstructLegacyFrame(const int32_t* x, const int32_t* y, int32_t blocks,
                               const WaveFormatEx& format, uint8_t* output, uint32_t* crc,
                               int32_t version) {
  PcmWriter w(output);
  const int bits = format.wBitsPerSample;
  const bool offset8 = version >= 3831;
  if (format.nChannels == 2) {
    if (bits == 8 || bits == 16 || bits == 24) {
      for (int32_t i = 0; i < blocks; ++i) {
        // The division truncates toward zero: x = 10, y = -3 gives c0 = 10 - (-1) = 11 and c1 = 8.
        // LegacyFrameChecksum repeats this split, so both must change together.
        const WrapInt c0 = WrapInt(x[i]) - y[i] / 2;
        const WrapInt c1 = c0 + y[i];
        if (bits == 16) {
          w.Sample16(c0.v);
          w.Sample16(c1.v);
        } else if (bits == 8) {
          w.Sample8(c0.v, offset8);
          w.Sample8(c1.v, offset8);
        } else {
          w.Sample24(c0.v);
          w.Sample24(c1.v);
        }
      }
    }
  } else if (format.nChannels == 1) {
    for (int32_t i = 0; i < blocks; ++i) {
      if (bits == 8) {
        w.Sample8(x[i], offset8);
      } else if (bits == 24) {
        w.Sample24(x[i]);
      } else {
        w.Sample16(x[i]);
      }
    }
  }
  *crc = w.Crc();
  return 0;
}

}  // namespace ape
