/*
 * Gives files and standard input one reading interface with a preview of the first bytes. Open
 * reads the preview into head_, then rewinds a regular file; a stream cannot go back, so Read
 * serves it head_ first and the file after. position_ follows what the caller has consumed, not
 * where the FILE stands.
 */
#include "ape/convert/byte_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ape/codec/console.h"
#include "ape/convert/input_kind.h"

namespace ape {

std::unique_ptr<ByteInput> ByteInput::Open(const char* name, std::string* error) {
  // The constructor is private, which rules out make_unique. From here on an early return also
  // closes the file.
  std::unique_ptr<ByteInput> input(new ByteInput);
  if (std::strcmp(name, "-") == 0) {
    input->isStdin_ = true;
    input->file_ = stdin;
    input->name_ = "standard input";
    // Text mode on Windows would alter line ends within the audio bytes.
    SetBinaryMode(stdin);
  } else {
    input->name_ = name;
    input->file_ = OpenForReading(name);
    if (input->file_ == nullptr) {
      *error = std::string(name) + ": cannot open: " + std::strerror(errno);
      return nullptr;
    }
    input->size_ = RegularFileSize(input->file_);
  }
  input->head_.resize(kSniffBytes);
  size_t got = 0;
  while (got < kSniffBytes) {
    const size_t n = std::fread(input->head_.data() + got, 1, kSniffBytes - got, input->file_);
    if (n == 0) break;
    got += n;
  }
  // A short or empty input leaves a shorter head and is no error.
  input->head_.resize(got);
  if (std::ferror(input->file_)) {
    *error = input->name_ + ": cannot read: " + std::strerror(errno);
    return nullptr;
  }
  if (input->size_ >= 0 && !SeekFile64(input->file_, 0, SEEK_SET)) {
    *error = input->name_ + ": cannot seek: " + std::strerror(errno);
    return nullptr;
  }
  // Standard input, devices and FIFOs are read once, as streams.
  input->stream_ = input->size_ < 0;
  return input;
}

ByteInput::~ByteInput() {
  // Standard input was not opened here, so it stays open.
  if (file_ != nullptr && file_ != stdin) std::fclose(file_);
}

size_t ByteInput::Read(void* data, size_t bytes) {
  auto* out = static_cast<uint8_t*>(data);
  size_t done = 0;
  // With a head of 100 bytes and position 90, a read of 30 takes 10 bytes from memory and 20 from
  // the file.
  if (stream_ && position_ < static_cast<int64_t>(head_.size())) {
    const size_t n = std::min(bytes, head_.size() - static_cast<size_t>(position_));
    std::memcpy(out, head_.data() + position_, n);
    done = n;
    position_ += static_cast<int64_t>(n);
  }
  while (done < bytes) {
    const size_t n = std::fread(out + done, 1, bytes - done, file_);
    if (n == 0) {
      // A zero count means end or error; ferror tells which, and bytes already read are still
      // returned.
      if (std::ferror(file_)) {
        failed_ = true;
        reason_ = std::strerror(errno);
      }
      break;
    }
    done += n;
    position_ += static_cast<int64_t>(n);
  }
  return done;
}

bool ByteInput::Seek(int64_t offset, int whence) {
  if (!CanSeek()) return false;
  // SEEK_CUR and SEEK_END are turned into an absolute target, so negative results can be refused.
  int64_t target = offset;
  if (whence == SEEK_CUR) target = position_ + offset;
  if (whence == SEEK_END) target = size_ + offset;
  if (target < 0 || !SeekFile64(file_, target, SEEK_SET)) return false;
  // Updated after the seek succeeded, so a failed one leaves Tell unchanged.
  position_ = target;
  return true;
}

}  // namespace ape
