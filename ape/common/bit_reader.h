#pragma once
#include <cstdint>

#include "ape/container/file_io.h"
#include "ape/container/owner.h"

namespace ape {

// Adaptation state of one channel's residual stream; owned by the caller.
struct ResidualState {
  uint32_t k = 10;
  uint32_t sum = 16384;
};

// The entropy-decoding reader base: a buffer of 32-bit words filled through
// FileIo, read as the logical bit stream (little-endian words, each consumed
// from its most significant bit down).
class BitReader {
 public:
  virtual ~BitReader();
  virtual int32_t Refill();
  // Fills the buffer from `fileOffset` (-1: from where the file stands)
  // with the bit index at `bitIndex`.
  virtual int32_t LoadAt(int64_t fileOffset, uint32_t bitIndex);
  virtual void DecodeArray(int32_t* output, int32_t count, int32_t bytesRequired);
  virtual uint32_t DecodeRaw(int32_t method, int32_t param1, int32_t param2);
  virtual void AlignToByte();
  virtual int32_t DecodeResidual(ResidualState* state);
  virtual void ResetState(ResidualState* state);
  virtual void BeginFrame();
  virtual void EndFrame();
  virtual int32_t Init(FileIo* io, int32_t byteCount, int32_t version);
  virtual uint32_t ReadBits(int32_t n);

  // Result of the last Init: 0 once the buffer exists. A reader whose Init
  // failed must not be decoded from.
  int32_t InitResult() const { return initResult_; }
  // Set when corrupt data would make decoding undefined (a zero divisor, for
  // instance); the frame being decoded then counts as failed. Cleared by
  // LoadAt and ClearCorrupt, not by BeginFrame, so a frame made of several
  // coded segments keeps the flag of any of them. Reading more than a
  // buffer's worth past the end of the file sets it too: no frame's data
  // lies there, and a corrupt header could otherwise have the decoder
  // produce millions of blocks from nothing.
  bool Corrupt() const { return corrupt_; }
  void ClearCorrupt() { corrupt_ = false; }

  uint32_t BitIndex() const { return bitIndex_; }
  uint32_t BitCount() const { return bitCount_; }
  int32_t Version() const { return version_; }

 protected:
  BitReader() = default;
  // Reads words into the buffer through ReadWordsLe, counting those the
  // file could not supply since the last LoadAt.
  int32_t FillWords(uint32_t* words, uint32_t count);

  uint32_t elementCount_ = 0;
  uint32_t byteCount_ = 0;
  uint32_t bitCount_ = 0;
  int32_t version_ = 0;
  FileIo* io_ = nullptr;
  uint32_t bitIndex_ = 0;
  Owner<uint32_t> words_;
  int32_t initResult_ = -1;
  bool corrupt_ = false;
  uint32_t pastEndWords_ = 0;
};

}  // namespace ape
