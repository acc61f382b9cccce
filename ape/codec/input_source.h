#pragma once
// The input of a decoding job: an APE file by name, or a stream (standard
// input for "-", a FIFO or device by name) read to its end first, since
// decoding seeks. A stream is kept in memory up to kStreamMemoryBytes and
// in a nameless temporary file beyond.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ape/container/byte_source.h"
#include "ape/container/file_io.h"

namespace ape {

class InputSource {
 public:
  static constexpr int64_t kStreamMemoryBytes = int64_t{64} << 20;
  // No limit but the temporary folder's room.
  static constexpr int64_t kMaxStreamBytes = kUnknownStreamSize;

  // nullptr with *error ("PATH: cannot open: why") when the input cannot be
  // opened or read.
  static std::unique_ptr<InputSource> Open(const std::string& path, std::string* error);
  ~InputSource();
  InputSource(const InputSource&) = delete;
  InputSource& operator=(const InputSource&) = delete;

  // The path as given, or "standard input".
  const std::string& Name() const { return name_; }
  bool IsStream() const { return source_ != nullptr; }

  // A reader of its own over the input (decoders each need one: a FileIo
  // has one position). nullptr with *error as for Open.
  std::unique_ptr<FileIo> NewReader(std::string* error) const;

 private:
  InputSource() = default;
  std::string path_;
  std::string name_;
  std::shared_ptr<ByteSource> source_;  // a stream's bytes; none for a named file
};

// Reads `stream` to its end into a ByteSource, named `name` in messages:
// in memory up to `memoryLimit` bytes, else in a temporary file. nullptr
// with *error set when it cannot be read or holds more than `maxBytes`, or
// as soon as its first bytes cannot begin an APE file when `apeOnly`
// (nothing more is read then: a stream of something else is not kept to
// its end to be refused).
std::shared_ptr<ByteSource> ReadStream(FILE* stream, const std::string& name, int64_t memoryLimit,
                                       int64_t maxBytes, std::string* error, bool apeOnly = false);

}  // namespace ape
