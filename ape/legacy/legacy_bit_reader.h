#pragma once
#include <cstdint>

#include "ape/common/bit_reader.h"

namespace ape {

class Decompressor;

// The residual reader of files older than version 3900: unary prefixes
// followed by a number of plain bits that adapts to the signal. Arrays are
// decoded by band:
//   below 3860   DecodeWindowed (running mean, then a 64-value window)
//   3860-3880    DecodeAdaptive without escape
//   3881-3890    DecodeAdaptive with the prefix escape
//   3891-3899    no method: DecodeArray writes nothing
// Corrupt data never moves a read outside the buffer and never drives k
// outside its table; a run of zeros longer than the buffer marks the reader
// Corrupt() and ends the array.
class LegacyBitReader final : public BitReader {
 public:
  // Sizes the buffer from the source's InfoId::BlocksPerFrame and version
  // and runs Init on the source's InfoId::Io; check InitResult().
  LegacyBitReader(Decompressor* source, int32_t version);

  // Buffer size in bytes for a version and frame length.
  static int32_t BufferBytes(int32_t version, int32_t blocksPerFrame);

  void DecodeArray(int32_t* output, int32_t count, int32_t frameBytes) override;
  // 0: 32 raw bits; 1: a unary prefix z and param1 plain bits,
  // (z << param1) | bits; 2: param1 raw bits; other methods: 0.
  uint32_t DecodeRaw(int32_t method, int32_t param1, int32_t param2) override;

  uint32_t RefillThreshold() const { return refillThreshold_; }

 private:
  void DecodeWindowed(int32_t* output, int32_t count, int32_t frameBytes);
  void DecodeAdaptive(int32_t* output, int32_t count, bool escape);
  uint32_t DecodeAdaptiveValue(bool escape);

  // A unary prefix: the number of 0 bits before the next 1 bit, which is
  // consumed.
  uint32_t ReadPrefix();
  // n (0-32) plain bits read in place; refills only when they would run
  // past the buffer.
  uint32_t TakeBits(uint32_t n);
  // (z << extra) | TakeBits(extra) for a fresh prefix z.
  uint32_t ReadUnary(uint32_t extra);

  ResidualState state_;
  uint32_t refillThreshold_ = 0;
};

}  // namespace ape
