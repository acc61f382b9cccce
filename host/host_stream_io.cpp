#include "host/host_stream_io.h"

#include <climits>
#include <cstring>

#include "ape/container/code_page.h"
#include "ape/container/text_convert.h"

namespace host {

HostStreamIo::HostStreamIo(ByteIOContext* stream, int32_t directRead)
    : stream_(stream), directRead_(directRead) {
  bio_seek(stream_, 0, 0);
}

HostStreamIo::~HostStreamIo() { bio_release(stream_); }

int32_t HostStreamIo::Open(const ape::WideChar* name) {
  // The framework takes names in the system code page; the library never
  // opens through this adapter, so a UTF-8 rendering of the wide name is
  // close enough on every platform this runs on.
  auto text = ape::WideToUtf8(name);
  if (text == nullptr) return 0;
  if (bio_handle(stream_) != nullptr) bio_close(stream_);
  bio_open(stream_, text.get(), URL_RDONLY);
  return 0;
}

int32_t HostStreamIo::Close() {
  bio_close(stream_);
  return 0;
}

int32_t HostStreamIo::Read(void* buffer, uint32_t count, uint32_t* bytesRead) {
  int request = count > uint32_t(INT_MAX) ? INT_MAX : int(count);
  auto* bytes = static_cast<unsigned char*>(buffer);
  int got;
  if (directRead_ != 0) {
    got = url_read_direct(bio_handle(stream_), bytes, request);
    // Keep the stream's position in step, so that positions and relative
    // seeks mean the same in both modes.
    if (got > 0) bio_seek(stream_, got, 1);
  } else {
    got = bio_read(stream_, bytes, request);
  }
  if (bytesRead != nullptr) *bytesRead = got > 0 ? uint32_t(got) : 0;
  return 0;
}

int32_t HostStreamIo::Seek(int64_t distance, ape::SeekOrigin origin) {
  return bio_seek(stream_, distance, int(origin)) == -1 ? -1 : 0;
}

int64_t HostStreamIo::GetPosition() {
  const int64_t position = bio_tell(stream_);
  return position < 0 ? -1 : position;
}

int64_t HostStreamIo::GetSize() {
  const int64_t size = url_size(bio_handle(stream_));
  return size < 0 ? -1 : size;
}

int32_t HostStreamIo::GetName(ape::WideChar* buffer) {
  // The opened address, converted from the system code page. A name longer
  // than the buffer is cut to fit, keeping the terminator.
  const char* name = url_filename(bio_handle(stream_));
  ape::WideChar converted[ape::kMaxPath];
  size_t length = ape::AnsiCodePageToWide(name != nullptr ? name : "", converted, ape::kMaxPath - 1);
  converted[length] = 0;
  std::memcpy(buffer, converted, (length + 1) * sizeof(ape::WideChar));
  return 0;
}

}  // namespace host
