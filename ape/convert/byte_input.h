#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace ape {

// An input file opened by name, or standard input for "-". Its first bytes
// are read at once so that its kind can be told; reading then starts at
// byte 0 all the same. Only a regular file opened by name can seek.
class ByteInput {
 public:
  // nullptr with the reason in *error when the file cannot be opened.
  static std::unique_ptr<ByteInput> Open(const char* name, std::string* error);
  ~ByteInput();
  ByteInput(const ByteInput&) = delete;
  ByteInput& operator=(const ByteInput&) = delete;

  // The first bytes (up to kSniffBytes; fewer for a shorter stream).
  const std::vector<uint8_t>& Head() const { return head_; }
  // The path as given, or "standard input".
  const std::string& Name() const { return name_; }
  bool IsStdin() const { return isStdin_; }
  bool CanSeek() const { return !stream_; }

  // Bytes read (fewer only at the end or on a failure, which Failed tells).
  size_t Read(void* data, size_t bytes);
  bool Failed() const { return failed_; }
  // The system's reason for the last failure.
  const std::string& FailureReason() const { return reason_; }
  // Only where CanSeek(); whence as for fseek.
  bool Seek(int64_t offset, int whence);
  int64_t Tell() const { return position_; }
  // The file's size, or -1 for a stream.
  int64_t Size() const { return size_; }

 private:
  ByteInput() = default;
  FILE* file_ = nullptr;
  bool isStdin_ = false;
  bool stream_ = false;  // read once, the head served from memory
  bool failed_ = false;
  std::string reason_;
  std::string name_;
  std::vector<uint8_t> head_;
  int64_t position_ = 0;
  int64_t size_ = -1;
};

// The platform seam behind ByteInput: 64-bit positions and the size of a
// regular file (-1 for anything else).
bool SeekFile64(FILE* file, int64_t offset, int whence);
int64_t RegularFileSize(FILE* file);

}  // namespace ape
