// The input side of the framework: open the byte stream of an address,
// choose the input format, read the header, read packets, seek, close.
#include <cstdlib>
#include <cstring>

#include "framework/format.h"

namespace framework {
// Turns an address into an open format context and drives the chosen input format's callbacks on
// it. input_open runs the steps in order: store the address and open the byte stream, settle
// iformat, then read the header; a failure in any of them ends in input_close. The steps share the
// context: iformat has to be set before the header is read, and a non-null priv_data is what lets
// packet reads, seeks and read_close reach the format.
void ReleaseStreams(AVFormatContext* context);
}

namespace {

// Whether the name part of `address` ends in ".cue", in any case. A CUE
// sheet may be shorter than its probe needs, so such an address is opened
// as a sheet without probing.
bool NamesCueSheet(const char* address) {
  // For "a.CUE|2" the name length is 5, so the tail starts at index 1 and ".CUE" matches once
  // lowered.
  const size_t length = url_address_name_length(address);
  if (length < 4) return false;
  const char* tail = address + length - 4;
  static const char kSuffix[] = ".cue";
  for (int i = 0; i < 4; ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kSuffix[i]) return false;
  }
  return true;
}

}  // namespace

extern "C" {

int input_open_stream(AVFormatContext* context, const char* address) {
  if (context == nullptr || address == nullptr) return FW_ERROR_INVAL;
  size_t length = std::strlen(address);
  // The terminator has to fit as well: filename holds 1024 bytes, so 1023 characters is the
  // longest address accepted. A longer one fails instead of being cut.
  if (length >= sizeof(context->filename)) return FW_ERROR_INVAL;
  std::memcpy(context->filename, address, length + 1);
  return bio_open(&context->pb, address, URL_RDONLY);
}

int input_choose_format(AVFormatContext* context) {
  if (context == nullptr) return FW_ERROR_INVAL;
  if (NamesCueSheet(context->filename)) {
    AVInputFormat* cue = find_input_format("CUE");
    // With no "CUE" format registered, the sheet falls through to ordinary probing.
    if (cue != nullptr) {
      context->iformat = cue;
      return 0;
    }
  }
  if (bio_handle(&context->pb) == nullptr) return FW_ERROR_INVAL;
  if (bio_seek(&context->pb, 0, 0) < 0) return FW_ERROR_IO;
  // The probe data is followed by a zero byte.
  auto* buffer = static_cast<unsigned char*>(std::calloc(1, PROBE_BUFFER_SIZE + 1));
  if (buffer == nullptr) return FW_ERROR_NOMEM;
  AVProbeData probe;
  probe.filename = context->filename;
  probe.buf = buffer;
  probe.buf_size = bio_read(&context->pb, buffer, PROBE_BUFFER_SIZE);
  // Rewinding before the result is judged leaves the stream at byte 0 for read_header. If the
  // rewind fails, probing is skipped but the buffer is still freed.
  int64_t back = bio_seek(&context->pb, 0, 0);
  AVInputFormat* format = back < 0 ? nullptr : probe_input_format(&probe, nullptr);
  std::free(buffer);
  if (back < 0) return FW_ERROR_IO;
  if (format == nullptr) return FW_ERROR_NO_FORMAT;
  context->iformat = format;
  return 0;
}

int input_read_header(AVFormatContext* context, AVFormatParameters* parameters) {
  // A context that already has a private record is refused; a second header would overwrite the
  // pointer and leak the first record.
  if (context == nullptr || context->iformat == nullptr || context->priv_data != nullptr) {
    return FW_ERROR_INVAL;
  }
  const AVInputFormat* format = context->iformat;
  if (format->read_header == nullptr) return FW_ERROR_INVAL;
  // Every opened input has a private record, even of size 0, so that its
  // presence marks a header that succeeded.
  size_t size = format->priv_data_size > 0 ? size_t(format->priv_data_size) : 1;
  context->priv_data = std::calloc(1, size);
  if (context->priv_data == nullptr) return FW_ERROR_NOMEM;
  // The format gets a non-null parameters pointer even when the caller passes none; every field is
  // then zero.
  AVFormatParameters none;
  std::memset(&none, 0, sizeof(none));
  int result = format->read_header(context, parameters != nullptr ? parameters : &none);
  if (result < 0) {
    framework::ReleaseStreams(context);
    std::free(context->priv_data);
    // Back to null, so that a later input_close does not run read_close for a header that failed.
    context->priv_data = nullptr;
    return result;
  }
  return 0;
}

int input_read_packet(AVFormatContext* context, AVPacket* packet) {
  if (context == nullptr || packet == nullptr || context->iformat == nullptr ||
      context->priv_data == nullptr || context->iformat->read_packet == nullptr) {
    return FW_ERROR_INVAL;
  }
  // Starting from an empty packet means the release after a negative result acts only on what this
  // read attached.
  packet_init(packet);
  int result = context->iformat->read_packet(context, packet);
  if (result < 0) packet_release(packet);
  return result;
}

int input_seek(AVFormatContext* context, int stream_index, int64_t timestamp, int flags) {
  if (context == nullptr || context->iformat == nullptr || context->priv_data == nullptr) {
    return FW_ERROR_INVAL;
  }
  if (context->iformat->read_seek == nullptr) return -1;
  // The cast keeps the comparison signed, so -1, meaning every stream, passes; compared as
  // unsigned it would become the largest value and be refused.
  if (stream_index >= int(context->nb_streams)) return FW_ERROR_INVAL;
  return context->iformat->read_seek(context, stream_index, timestamp, flags);
}

int input_open(AVFormatContext** out, const char* address, AVInputFormat* format,
               AVFormatParameters* parameters) {
  if (out == nullptr) return FW_ERROR_INVAL;
  *out = nullptr;
  AVFormatContext* context = format_context_alloc();
  if (context == nullptr) return FW_ERROR_NOMEM;
  int result = 0;
  // Only a format named by the caller can skip the byte stream, since probing needs the stream
  // open to find one.
  bool opensItself = format != nullptr && (format->flags & AVFMT_NOFILE) != 0;
  if (opensItself) {
    size_t length = address != nullptr ? std::strlen(address) : 0;
    if (address == nullptr || length >= sizeof(context->filename)) {
      result = FW_ERROR_INVAL;
    } else {
      std::memcpy(context->filename, address, length + 1);
    }
  } else {
    result = input_open_stream(context, address);
  }
  if (result == 0) {
    if (format != nullptr) {
      context->iformat = format;
    } else {
      result = input_choose_format(context);
    }
  }
  if (result == 0) result = input_read_header(context, parameters);
  if (result < 0) {
    input_close(context);
    return result;
  }
  *out = context;
  return 0;
}

void input_close(AVFormatContext* context) {
  if (context == nullptr) return;
  // read_close goes first, while the private record and the byte stream still exist;
  // format_context_free comes last because it expects the stream to be closed.
  if (context->iformat != nullptr && context->priv_data != nullptr &&
      context->iformat->read_close != nullptr) {
    context->iformat->read_close(context);
  }
  bio_close(&context->pb);
  format_context_free(context);
}

}  // extern "C"
