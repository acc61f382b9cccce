// Shared operations of the bit readers: the word buffer, its refills and
// loads, and raw bit fields.
#include "ape/common/bit_reader.h"

#include <cstring>
#include <new>

#include "ape/common/word_io.h"
#include "ape/container/error_code.h"

namespace ape {
namespace {
constexpr uint32_t kMask[33] = {
    0x00000000u, 0x00000001u, 0x00000003u, 0x00000007u, 0x0000000Fu, 0x0000001Fu, 0x0000003Fu,
    0x0000007Fu, 0x000000FFu, 0x000001FFu, 0x000003FFu, 0x000007FFu, 0x00000FFFu, 0x00001FFFu,
    0x00003FFFu, 0x00007FFFu, 0x0000FFFFu, 0x0001FFFFu, 0x0003FFFFu, 0x0007FFFFu, 0x000FFFFFu,
    0x001FFFFFu, 0x003FFFFFu, 0x007FFFFFu, 0x00FFFFFFu, 0x01FFFFFFu, 0x03FFFFFFu, 0x07FFFFFFu,
    0x0FFFFFFFu, 0x1FFFFFFFu, 0x3FFFFFFFu, 0x7FFFFFFFu, 0xFFFFFFFFu,
};
// Words a reader may take beyond the end of the file: the range decoder
// looks a few bytes ahead of the last value it decodes.
constexpr uint32_t kPastEndSlackWords = 16;
}  // namespace

BitReader::~BitReader() = default;

int32_t BitReader::FillWords(uint32_t* words, uint32_t count) {
  uint32_t supplied = 0;
  const int32_t result = ReadWordsLe(io_, words, count, &supplied);
  pastEndWords_ += count - supplied;
  // Once more words than the buffer holds were made up, the reader has
  // consumed past the file's end.
  if (pastEndWords_ > elementCount_ + kPastEndSlackWords) {
    corrupt_ = true;
    pastEndWords_ = elementCount_ + kPastEndSlackWords + 1;
  }
  return result;
}

int32_t BitReader::Init(FileIo* io, int32_t byteCount, int32_t version) {
  words_.Release();
  elementCount_ = byteCount_ = bitCount_ = 0;
  bitIndex_ = 0;
  corrupt_ = false;
  version_ = version;
  io_ = io;
  // A buffer needs at least two words: ReadBits may straddle a word boundary.
  if (io == nullptr || byteCount < 8) {
    initResult_ = ErrorCode::BadParameter;
    return initResult_;
  }
  elementCount_ = static_cast<uint32_t>(byteCount) / 4;
  byteCount_ = elementCount_ * 4;
  bitCount_ = byteCount_ * 8;
  uint32_t* words = new (std::nothrow) uint32_t[elementCount_];
  if (words == nullptr) {
    elementCount_ = byteCount_ = bitCount_ = 0;
    initResult_ = ErrorCode::InsufficientMemory;
    return initResult_;
  }
  std::memset(words, 0, byteCount_);
  words_.Assign(words, true);
  initResult_ = ErrorCode::Success;
  return initResult_;
}

int32_t BitReader::Refill() {
  if (!words_) return ErrorCode::Undefined;
  // A position past the buffer can only come from corrupt data: treat the
  // whole buffer as consumed.
  if (bitIndex_ > bitCount_) {
    corrupt_ = true;
    bitIndex_ = bitCount_;
  }
  const uint32_t consumed = bitIndex_ / 32;
  if (consumed < elementCount_) {
    std::memmove(words_.Get(), words_.Get() + consumed, (elementCount_ - consumed) * 4);
  }
  bitIndex_ %= 32;
  return FillWords(words_.Get() + (elementCount_ - consumed), consumed);
}

int32_t BitReader::LoadAt(int64_t fileOffset, uint32_t bitIndex) {
  if (!words_) return ErrorCode::Undefined;
  corrupt_ = false;
  pastEndWords_ = 0;
  if (bitIndex >= bitCount_) {
    bitIndex_ = 0;
    return ErrorCode::Undefined;
  }
  bitIndex_ = bitIndex;
  if (fileOffset != -1 && io_->Seek(fileOffset, SeekOrigin::Begin) != 0) {
    std::memset(words_.Get(), 0, byteCount_);
    return ErrorCode::ReadFailed;
  }
  return FillWords(words_.Get(), elementCount_);
}

uint32_t BitReader::ReadBits(int32_t n) {
  if (n < 1 || n > 32 || !words_) return 0;
  const uint32_t count = static_cast<uint32_t>(n);
  if (bitIndex_ + count >= bitCount_) Refill();
  const uint32_t w = bitIndex_ / 32;
  const uint32_t left = 32 - (bitIndex_ % 32);
  bitIndex_ += count;
  const uint32_t first = words_[w] & kMask[left];
  if (left >= count) return first >> (left - count);
  const uint32_t right = count - left;
  const uint32_t next = (w + 1 < elementCount_) ? words_[w + 1] : 0;
  return (first << right) | (next >> (32 - right));
}

void BitReader::AlignToByte() { bitIndex_ = (bitIndex_ + 7) & ~7u; }

void BitReader::DecodeArray(int32_t*, int32_t, int32_t) {}
uint32_t BitReader::DecodeRaw(int32_t, int32_t, int32_t) { return 0; }
int32_t BitReader::DecodeResidual(ResidualState*) { return 0; }
void BitReader::ResetState(ResidualState*) {}
void BitReader::BeginFrame() {}
void BitReader::EndFrame() {}

}  // namespace ape
