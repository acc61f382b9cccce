/*
 * Decodes coded segments of residuals from the word buffer of the base reader. Between calls the
 * coder's registers live in the reader; a decode loads them into a Coder, works on that copy and
 * stores it back. A zero range or an overrun sets corrupt_ and forces the state to usable values,
 * so decoding goes on.
 */
#include "ape/common/range_bit_reader.h"

#include <cstring>
#include <new>

#include "ape/common/decompressor.h"
#include "ape/common/range_decoder_core.h"
#include "ape/common/word_io.h"
#include "ape/container/error_code.h"
#include "ape/container/info_id.h"

namespace ape {

RangeBitReader::~RangeBitReader() = default;

int32_t RangeBitReader::Refill() {
  if (!words_) return ErrorCode::Undefined;
  if (bitIndex_ > bitCount_) {
    corrupt_ = true;
    bitIndex_ = bitCount_;
  }
  const uint32_t consumed = bitIndex_ / 32;
  // At bit 100 three words are consumed and two dropped: the index becomes 36, just past the kept
  // word, and two words are read in at the end.
  const uint32_t drop = consumed > 0 ? consumed - 1 : 0;
  if (drop == 0) return ErrorCode::Success;
  std::memmove(words_.Get(), words_.Get() + drop, (elementCount_ - drop) * 4);
  bitIndex_ -= drop * 32;
  return FillWords(words_.Get() + (elementCount_ - drop), drop);
}

void RangeBitReader::GuardRange() {
  if (range_ != 0) return;
  corrupt_ = true;
  range_ = 1;
}

uint32_t RangeBitReader::DecodeScaled(uint32_t shift) {
  Coder c = Load();
  c.Normalize();
  c.range = shift < 32 ? c.range >> shift : 0;
  uint32_t v = 0;
  if (c.range == 0) {
    c.corrupt = true;
    c.range = 1;
  } else {
    v = c.low / c.range;
  }
  Store(c);
  return v;
}

uint32_t RangeBitReader::DecodeBits(uint32_t shift) {
  Coder c = Load();
  const uint32_t v = c.Bits(shift);
  Store(c);
  return v;
}

void RangeBitReader::ResetState(ResidualState* state) {
  // 16384 is the lower threshold of k = 10, so a first value of 0 takes sum to 15872 and k to 9.
  state->k = 10;
  state->sum = 16384;
}

void RangeBitReader::BeginFrame() {
  // NextByte shifts by 24 minus the bit offset within the word, which must not go negative.
  AlignToByte();
  if (bitIndex_ + 16 >= bitCount_) Refill();
  Coder c = Load();
  c.NextByte();  // the encoder's dummy byte
  const uint32_t b = c.NextByte();
  Store(c);
  lastBytes_ = b;
  // Low starts with the byte's top seven bits; the lowest bit waits in lastBytes_ for the next
  // Normalize.
  low_ = b >> 1;
  range_ = 128;
  refillThreshold_ = bitCount_ > 512 ? bitCount_ - 512 : 0;
}

void RangeBitReader::EndFrame() {
  GuardRange();
  // Skips the bytes a further Normalize would take: from 128 the range needs three steps to pass
  // 2^23, so 24 bits. A zero range would loop forever, hence the guard first.
  while (range_ <= range_detail::kBottom) {
    bitIndex_ += 8;
    range_ <<= 8;
  }
  if (version_ <= 3950) {
    if (bitIndex_ >= 16) {
      bitIndex_ -= 16;
    } else {
      corrupt_ = true;
      bitIndex_ = 0;
    }
  }
}

uint32_t RangeBitReader::DecodeRaw(int32_t method, int32_t, int32_t) {
  return method == 0 ? ReadBits(32) : 0;
}

void RangeBitReader::DecodeResiduals(ResidualState* state, int32_t* out, int32_t count) {
  DecodePairsWith(state, nullptr, count, [out](int32_t i, int32_t v, int32_t) { out[i] = v; });
}

void RangeBitReader::DecodeResidualPairs(ResidualState* first, int32_t* outFirst,
                                         ResidualState* second, int32_t* outSecond,
                                         int32_t count) {
  DecodePairsWith(first, second, count, [outFirst, outSecond](int32_t i, int32_t a, int32_t b) {
    outFirst[i] = a;
    outSecond[i] = b;
  });
}

int32_t RangeBitReader::DecodeResidual(ResidualState* state) {
  int32_t value = 0;
  DecodeResiduals(state, &value, 1);
  return value;
}

void RangeBitReader::DecodeArray(int32_t* output, int32_t count, int32_t) {
  ResidualState state;
  ResetState(&state);
  BeginFrame();
  // With a count of 0 the segment's opening and closing bytes are still consumed.
  if (count > 0) DecodeResiduals(&state, output, count);
  EndFrame();
}

BitReader* CreateRangeBitReader(Decompressor* source, int32_t version) {
  auto* reader = new (std::nothrow) RangeBitReader();
  if (reader == nullptr) return nullptr;
  FileIo* io = source != nullptr ? InfoToPointer<FileIo>(source->GetInfo(InfoId::Io)) : nullptr;
  reader->Init(io, RangeBitReader::kBufferBytes, version);
  return reader;
}

}  // namespace ape
