#pragma once
// A FileIo over the framework's byte stream of an opened input, so that the
// APE library reads the file the framework already has open.
#include <cstdint>

#include "ape/container/file_io.h"
#include "framework/byte_stream.h"

namespace host {

class HostStreamIo : public ape::FileIo {
 public:
  // Does not take the stream over. Seeks it to its start.
  HostStreamIo(ByteIOContext* stream, int32_t directRead);
  ~HostStreamIo() override;

  HostStreamIo(const HostStreamIo&) = delete;
  HostStreamIo& operator=(const HostStreamIo&) = delete;

  int32_t Open(const ape::WideChar* name) override;
  int32_t Close() override;
  int32_t Read(void* buffer, uint32_t count, uint32_t* bytesRead) override;
  int32_t Seek(int64_t distance, ape::SeekOrigin origin) override;
  int64_t GetPosition() override;
  int64_t GetSize() override;
  int32_t GetName(ape::WideChar* buffer) override;

 private:
  ByteIOContext* stream_;
  // Non-zero: reads bypass the stream's buffer and go to its handle.
  int32_t directRead_;
};

}  // namespace host
