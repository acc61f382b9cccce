#include "ape/decoder/reconstruct.h"

#include "ape/decoder/crc32.h"
#include "ape/decoder/wrap_math.h"

namespace ape {
namespace {
inline uint8_t* Put(uint8_t* out, uint32_t* crc, uint32_t byte) {
  *out = static_cast<uint8_t>(byte);
  *crc = Crc32Byte(*crc, *out);
  return out + 1;
}

inline uint8_t* Put16(uint8_t* out, uint32_t* crc, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  out = Put(out, crc, u & 0xFF);
  return Put(out, crc, (u >> 8) & 0xFF);
}

inline uint8_t* Put24(uint8_t* out, uint32_t* crc, int32_t v) {
  // Negative values become their 24-bit two's-complement form.
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) u = (u + 0x800000u) | 0x800000u;
  out = Put(out, crc, u & 0xFF);
  out = Put(out, crc, (u >> 8) & 0xFF);
  return Put(out, crc, (u >> 16) & 0xFF);
}

inline uint8_t* Put8(uint8_t* out, uint32_t* crc, int32_t v) {
  return Put(out, crc, (static_cast<uint32_t>(v) + 128u) & 0xFF);
}

// The byte forms of the three sample widths, without the CRC.
inline uint8_t* Store8(uint8_t* out, int32_t v) {
  *out = static_cast<uint8_t>(static_cast<uint32_t>(v) + 128u);
  return out + 1;
}
inline uint8_t* Store16(uint8_t* out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  return out + 2;
}
inline uint8_t* Store24(uint8_t* out, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  if (v < 0) u = (u + 0x800000u) | 0x800000u;
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  return out + 3;
}

template <uint8_t* (*Store)(uint8_t*, int32_t)>
void StoreStereo(const int32_t* x, const int32_t* y, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c0 = WrapSub(x[i], y[i] / 2);
    out = Store(out, c0);
    out = Store(out, WrapAdd(c0, y[i]));
  }
}

template <uint8_t* (*Store)(uint8_t*, int32_t)>
void StoreMono(const int32_t* x, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) out = Store(out, x[i]);
}
}  // namespace

bool ReconstructBlock(int32_t x, int32_t y, const WaveFormatEx& format, uint8_t* output,
                      uint32_t* crc) {
  if (format.nChannels == 2) {
    const int32_t c0 = WrapSub(x, y / 2);
    const int32_t c1 = WrapAdd(c0, y);
    switch (format.wBitsPerSample) {
      case 16:
        if (c0 < -32768 || c0 > 32767 || c1 < -32768 || c1 > 32767) return false;
        output = Put16(output, crc, c0);
        Put16(output, crc, c1);
        break;
      case 8:
        output = Put8(output, crc, c0);
        Put8(output, crc, c1);
        break;
      case 24:
        output = Put24(output, crc, c0);
        Put24(output, crc, c1);
        break;
      default:
        break;
    }
  } else if (format.nChannels == 1) {
    switch (format.wBitsPerSample) {
      case 16: Put16(output, crc, x); break;
      case 8: Put8(output, crc, x); break;
      case 24: Put24(output, crc, x); break;
      default: break;
    }
  }
  return true;
}

int32_t ReconstructBlocks(const int32_t* x, const int32_t* y, int32_t count,
                          const WaveFormatEx& format, uint8_t* output) {
  if (format.nChannels == 2) {
    switch (format.wBitsPerSample) {
      case 16:
        for (int32_t i = 0; i < count; ++i) {
          const int32_t c0 = WrapSub(x[i], y[i] / 2);
          const int32_t c1 = WrapAdd(c0, y[i]);
          if (c0 < -32768 || c0 > 32767 || c1 < -32768 || c1 > 32767) return i;
          output = Store16(Store16(output, c0), c1);
        }
        break;
      case 8: StoreStereo<Store8>(x, y, count, output); break;
      case 24: StoreStereo<Store24>(x, y, count, output); break;
      default: break;
    }
  } else if (format.nChannels == 1) {
    switch (format.wBitsPerSample) {
      case 16: StoreMono<Store16>(x, count, output); break;
      case 8: StoreMono<Store8>(x, count, output); break;
      case 24: StoreMono<Store24>(x, count, output); break;
      default: break;
    }
  }
  return count;
}

}  // namespace ape
