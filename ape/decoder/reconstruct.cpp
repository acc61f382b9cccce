/*
 * Turns decoded values back into little-endian PCM, undoing the mid/side step for two channels.
 * ReconstructBlock writes one block and updates the CRC byte by byte; ReconstructBlocks writes a
 * run and leaves the CRC to its caller. Both choose a writer by channel count and sample width,
 * and the two paths have to produce identical bytes. Only 16-bit stereo is checked for range, so
 * only there can a block fail.
 */
#include "ape/decoder/reconstruct.h"

#include "ape/common/crc32.h"
#include "ape/common/wrap_math.h"

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define APE_RECONSTRUCT_SSE2 1
#include <emmintrin.h>
#endif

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
  // The low 23 bits are kept and bit 23 is forced on, so a negative value stays negative even
  // below the 24-bit range: -1 gives 0xFFFFFF, and so does -8388609.
  if (v < 0) u = (u + 0x800000u) | 0x800000u;
  out = Put(out, crc, u & 0xFF);
  out = Put(out, crc, (u >> 8) & 0xFF);
  return Put(out, crc, (u >> 16) & 0xFF);
}

inline uint8_t* Put8(uint8_t* out, uint32_t* crc, int32_t v) {
  // 8-bit PCM is unsigned with its midpoint at 128, so -128 is stored as 0 and 127 as 255; values
  // beyond that wrap.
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
  // Must stay the same rule as in Put24, or a run and a single block would give different bytes.
  if (v < 0) u = (u + 0x800000u) | 0x800000u;
  out[0] = static_cast<uint8_t>(u);
  out[1] = static_cast<uint8_t>(u >> 8);
  out[2] = static_cast<uint8_t>(u >> 16);
  return out + 3;
}

// The writer is a template argument, so each width gets its own loop and the call can be inlined.
template <uint8_t* (*Store)(uint8_t*, int32_t)>
void StoreStereo(const int32_t* x, const int32_t* y, int32_t count, uint8_t* out) {
  for (int32_t i = 0; i < count; ++i) {
    // Division rounds toward zero: mid 7 and side -3 give c0 = 7 + 1 = 8 and c1 = 8 - 3 = 5.
    const int32_t c0 = WrapSub(x[i], y[i] / 2);
    out = Store(out, c0);
    out = Store(out, WrapAdd(c0, y[i]));
  }
}

// 16-bit stereo, four blocks a step where SSE2 is there: the channels
// from mid and side (side / 2 rounds toward zero), both checked against the
// 16-bit range, interleaved and stored as little-endian words. A step with
// a block out of range goes block by block, to stop at that block.
// Returns the blocks written.
int32_t Store16Stereo(const int32_t* x, const int32_t* y, int32_t count, uint8_t* out) {
  int32_t i = 0;
#if defined(APE_RECONSTRUCT_SSE2)
  const __m128i high = _mm_set1_epi32(32767);
  const __m128i low = _mm_set1_epi32(-32768);
  for (; i + 4 <= count; i += 4) {
    const __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
    const __m128i side = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + i));
    // An arithmetic shift alone rounds down, so the sign bit is added first: -3 becomes -2 and
    // then -1, as y / 2 gives in the scalar loop.
    const __m128i half = _mm_srai_epi32(_mm_add_epi32(side, _mm_srli_epi32(side, 31)), 1);
    const __m128i c0 = _mm_sub_epi32(mid, half);
    const __m128i c1 = _mm_add_epi32(c0, side);
    const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmpgt_epi32(c0, high), _mm_cmplt_epi32(c0, low)),
                                         _mm_or_si128(_mm_cmpgt_epi32(c1, high), _mm_cmplt_epi32(c1, low)));
    // Leaves i at the start of the failing step with nothing of it stored, so the loop below
    // writes the good blocks before the bad one.
    if (_mm_movemask_epi8(outside) != 0) break;
    // The unpacks order the values c0, c1 block by block. The pack saturates, but after the range
    // test it has nothing to clip.
    const __m128i words = _mm_packs_epi32(_mm_unpacklo_epi32(c0, c1), _mm_unpackhi_epi32(c0, c1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * i), words);
  }
#endif
  // Also takes the last one to three blocks of a run, and the whole run when SSE2 is absent.
  for (; i < count; ++i) {
    const int32_t c0 = WrapSub(x[i], y[i] / 2);
    const int32_t c1 = WrapAdd(c0, y[i]);
    if (c0 < -32768 || c0 > 32767 || c1 < -32768 || c1 > 32767) return i;
    Store16(Store16(out + 4 * i, c0), c1);
  }
  return count;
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
        // Both channels are tested before the first Put, so a failed block leaves the output and
        // the CRC untouched.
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
      // The one writer that can return fewer than count; the other branches report the full count,
      // even for a layout that writes nothing.
      case 16: return Store16Stereo(x, y, count, output);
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
