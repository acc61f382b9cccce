/*
 * Maps signed residuals to unsigned codes and writes them in the coding that the version selects.
 * The two unary codings split each code at a width k, which they adapt from codes already written,
 * so a decoder can follow the same steps without k being stored. The range coding builds a
 * separate byte segment and appends it once complete.
 */
#include "residual_writer.h"

#include <stdexcept>

#include "ape/common/bit_reader.h"
#include "ape/encoder/range_encoder.h"

namespace legacy_test {
namespace {
// Bit length of x: 0 gives 0 and 50 gives 6.
uint32_t Bits(uint32_t x) {
  uint32_t n = 0;
  while (x != 0) {
    ++n;
    x >>= 1;
  }
  return n;
}
// Shifting a 32-bit value by 32 is undefined, so such widths return v whole.
uint32_t Low(uint32_t v, uint32_t k) { return k >= 32 ? v : v & ((1u << k) - 1); }

// Window thresholds: 2^(k+6) for k = 1..25, 0 elsewhere.
uint32_t WindowBound(uint32_t k) { return k >= 1 && k <= 25 ? 1u << (k + 6) : 0; }
// Adaptive thresholds: 2^(k+4) for k = 1..27, 0 elsewhere.
uint32_t AdaptiveBound(uint32_t k) { return k >= 1 && k <= 27 ? 1u << (k + 4) : 0; }

// With raw 2500 and k 10, the unary part is 2 and the low ten bits hold 452.
void PutCode(BitWriter& w, uint32_t raw, uint32_t k) {
  w.PutUnary(k >= 32 ? 0 : raw >> k);
  if (k > 0) w.Put(Low(raw, k), static_cast<int>(k));
}
}  // namespace

uint32_t RawFromResidual(int32_t r) {
  return r > 0 ? 2u * static_cast<uint32_t>(r) - 1u : 0u - 2u * static_cast<uint32_t>(r);
}

void WriteWindowed(BitWriter& w, const std::vector<int32_t>& residuals) {
  const size_t n = residuals.size();
  std::vector<uint32_t> raw(n);
  for (size_t i = 0; i < n; ++i) raw[i] = RawFromResidual(residuals[i]);
  for (size_t i = 0; i < n && i < 5; ++i) PutCode(w, raw[i], 10);
  if (n <= 5) return;
  uint32_t sum = raw[0] + raw[1] + raw[2] + raw[3] + raw[4];
  uint32_t k = Bits(sum / 10);
  for (size_t i = 5; i < n && i < 64; ++i) {
    PutCode(w, raw[i], k);
    sum += raw[i];
    k = Bits((sum / static_cast<uint32_t>(i + 1)) >> 1);
  }
  if (n <= 64) return;
  // Half the mean of the first 64 codes sets the width: a sum of 6400 gives 50 and so k = 6,
  // matching the window bounds 4096 and 8192 around that sum.
  k = Bits(sum >> 7);
  for (size_t j = 64; j < n; ++j) {
    PutCode(w, raw[j], k);
    // Dropping the code 64 places back keeps the sum over the latest 64. k moves only after the
    // write, since a decoder knows raw[j] only then.
    sum = sum + raw[j] - raw[j - 64];
    while (k > 0 && sum < WindowBound(k)) --k;
    while (k < 25 && sum >= WindowBound(k + 1)) ++k;
  }
}

void WriteAdaptive(BitWriter& w, const std::vector<int32_t>& residuals, bool escape) {
  uint32_t k = 10, sum = 16384;
  for (int32_t r : residuals) {
    const uint32_t v = RawFromResidual(r);
    uint64_t prefix = v >> k;
    if (escape && prefix >= 16) {
      // Raise k by fours until the prefix fits below 16; the decoder keeps
      // the raised k.
      uint32_t steps = 0;
      while ((v >> (k + 4 * steps)) >= 16) {
        ++steps;
        if (k + 4 * steps > 31) throw std::runtime_error("value too large for the escape");
      }
      k += 4 * steps;
      // For v = 100000 and k = 10 the prefix would be 97; one step makes k 14, and 16 + 6 = 22 is
      // written.
      prefix = 16ull * steps + (v >> k);
    }
    w.PutUnary(prefix);
    if (k > 0) w.Put(Low(v, k), static_cast<int>(k));
    // The sum settles near 16 times the mean code, so the starting 16384 matches a mean of 1024
    // and k = 10.
    sum = sum + v - ((sum + 8) >> 4);
    if (sum < AdaptiveBound(k)) {
      if (k > 0) --k;
    } else if (k < 31 && sum >= AdaptiveBound(k + 1)) {
      ++k;
    }
  }
}

void WriteRangeArray(BitWriter& w, const std::vector<int32_t>& residuals, int32_t version) {
  std::vector<uint8_t> segment;
  ape::RangeEncoder encoder(version, &segment);
  ape::ResidualState state;
  encoder.Begin();
  for (int32_t r : residuals) encoder.EncodeResidual(&state, r);
  // The segment must be finished before its bytes are copied to the writer.
  encoder.End();
  w.AlignToByte();
  w.PutLogicalBytes(segment);
}

void WriteResiduals(BitWriter& w, const std::vector<int32_t>& residuals, int32_t version) {
  if (version < 3860) {
    WriteWindowed(w, residuals);
  } else if (version <= 3880) {
    WriteAdaptive(w, residuals, false);
  } else if (version <= 3890) {
    WriteAdaptive(w, residuals, true);
  } else if (version >= 3900) {
    WriteRangeArray(w, residuals, version);
  } else {
    // Versions 3891 to 3899 end up here.
    throw std::runtime_error("no residual coding for this version");
  }
}

}  // namespace legacy_test
