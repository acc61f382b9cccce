/*
 * Packs bits into logical bytes and rearranges them into the file's word order. Single bits gather
 * in current_ until fill_ reaches eight, while whole bytes go straight into bytes_. FileBytes
 * works on a copy, so writing can go on after it.
 */
#include "bit_writer.h"

#include <stdexcept>

namespace legacy_test {

void BitWriter::PutBit(uint32_t bit) {
  current_ = (current_ << 1) | (bit & 1);
  if (++fill_ == 8) {
    bytes_.push_back(static_cast<uint8_t>(current_));
    current_ = 0;
    fill_ = 0;
  }
}

void BitWriter::Put(uint32_t value, int n) {
  for (int i = n - 1; i >= 0; --i) PutBit(value >> i);
}

void BitWriter::PutZeros(uint64_t n) {
  // Reach a byte boundary first: the bulk insert bypasses current_ and would otherwise land ahead
  // of the pending bits.
  while (n > 0 && fill_ != 0) {
    PutBit(0);
    --n;
  }
  bytes_.insert(bytes_.end(), n / 8, 0);
  for (uint64_t i = 0; i < n % 8; ++i) PutBit(0);
}

void BitWriter::PutUnary(uint64_t z) {
  PutZeros(z);
  PutBit(1);
}

void BitWriter::AlignToByte() {
  while (fill_ != 0) PutBit(0);
}

void BitWriter::PutLogicalBytes(const std::vector<uint8_t>& bytes) {
  if (fill_ != 0) throw std::logic_error("PutLogicalBytes on a partial byte");
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> BitWriter::FileBytes() const {
  std::vector<uint8_t> logical = bytes_;
  // Pending bits move to the top of their byte: with fill_ = 3 they shift up by five.
  if (fill_ != 0) logical.push_back(static_cast<uint8_t>(current_ << (8 - fill_)));
  while (logical.size() % 4 != 0) logical.push_back(0);
  std::vector<uint8_t> file(logical.size());
  for (size_t w = 0; w < logical.size(); w += 4) {
    for (size_t j = 0; j < 4; ++j) file[w + j] = logical[w + 3 - j];
  }
  return file;
}

}  // namespace legacy_test
