#pragma once
// Test-side writer of the logical bit stream: bits go into bytes most
// significant bit first, and every four logical bytes are stored in the file
// as one little-endian word (logical b3 b2 b1 b0 -> file b0 b1 b2 b3).
#include <cstdint>
#include <vector>

namespace legacy_test {

class BitWriter {
 public:
  // The low n bits of value (n = 0..32), most significant first.
  void Put(uint32_t value, int n);
  void PutZeros(uint64_t n);
  // z zero bits and the ending 1 bit.
  void PutUnary(uint64_t z);
  void AlignToByte();
  // Appends whole logical bytes; the writer must be byte-aligned.
  void PutLogicalBytes(const std::vector<uint8_t>& bytes);
  uint64_t BitPosition() const { return bytes_.size() * 8 + fill_; }
  // The stream as stored in a file, padded with zero bits to whole words.
  std::vector<uint8_t> FileBytes() const;

 private:
  void PutBit(uint32_t bit);
  std::vector<uint8_t> bytes_;
  uint32_t current_ = 0;
  int fill_ = 0;
};

}  // namespace legacy_test
