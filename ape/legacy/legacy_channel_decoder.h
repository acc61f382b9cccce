#pragma once
#include <cstdint>

#include "ape/common/bit_reader.h"
#include "ape/container/owner.h"
#include "ape/legacy/anti_predictor.h"

namespace ape {

class Decompressor;

// The per-channel work of legacy frame decoding: owns the bit reader, the two
// anti-predictors and the working arrays (each sized for the longest frame).
class LegacyChannelDecoder {
 public:
  // Builds everything from the source's queries; check Status().
  explicit LegacyChannelDecoder(Decompressor* source);

  // 0 when the decoder can decode, otherwise why not: the reader's Init
  // error, ErrorCode::InsufficientMemory, or ErrorCode::Undefined for a
  // level without an anti-predictor.
  int32_t Status() const { return status_; }

  // Decodes one frame's channels into X (and Y for two channels), honouring
  // the frame codes. Returns false when the frame cannot be decoded (the
  // extra-high stage could not allocate its arrays).
  bool DecodeChannels(int32_t blocks, int32_t frameCodes, int32_t frameIndex, int32_t yieldInterval);

  BitReader* Reader() const { return reader_.Get(); }
  const int32_t* X() const { return x_.Get(); }
  const int32_t* Y() const { return y_.Get(); }
  // Entries in each of X, Y and the scratch array.
  int32_t Capacity() const { return capacity_; }

 private:
  bool DecodeChannel(int32_t* destination, int32_t blocks, int32_t frameIndex,
                     AntiPredictor* predictor, int32_t yieldInterval);

  Decompressor* source_;
  int32_t version_ = 0;
  int32_t level_ = 0;
  int32_t channels_ = 0;
  int32_t capacity_ = 0;
  bool useMmx_ = false;
  int32_t status_ = 0;
  Owner<BitReader> reader_;
  Owner<AntiPredictor> xPredictor_;
  Owner<AntiPredictor> yPredictor_;
  Owner<int32_t> scratch_;
  Owner<int32_t> x_;
  Owner<int32_t> y_;
};

}  // namespace ape
