// The output side of the framework: contexts for muxers.
#include <cstdlib>
#include <cstring>

#include "framework/format.h"

extern "C" {

// Drives a muxer through its descriptor's callbacks. output_open finds the format by name and
// prepares a context with a private record and, unless the format opens its own output, a deferred
// byte stream. The caller then adds streams and writes header, packets and trailer in that order.
// Either output_close or output_abandon ends the context, never both, as each frees it.
int output_open(AVFormatContext** out, const char* format_name, const char* filename) {
  if (out == nullptr) return FW_ERROR_INVAL;
  *out = nullptr;
  if (format_name == nullptr || filename == nullptr) return FW_ERROR_INVAL;
  AVOutputFormat* format = find_output_format(format_name);
  if (format == nullptr) return FW_ERROR_NOT_FOUND;
  size_t length = std::strlen(filename);
  if (length == 0 || length >= sizeof(AVFormatContext::filename)) return FW_ERROR_INVAL;
  AVFormatContext* context = format_context_alloc();
  if (context == nullptr) return FW_ERROR_NOMEM;
  std::memcpy(context->filename, filename, length + 1);
  context->oformat = format;
  // At least one byte is requested, so a null result can only mean that memory ran out.
  size_t size = format->priv_data_size > 0 ? size_t(format->priv_data_size) : 1;
  context->priv_data = std::calloc(1, size);
  int result = context->priv_data == nullptr ? FW_ERROR_NOMEM : 0;
  if (result == 0 && (format->flags & AVFMT_NOFILE) == 0) {
    result = bio_open_deferred(&context->pb, filename);
  }
  if (result != 0) {
    format_context_free(context);
    return result;
  }
  *out = context;
  return 0;
}

int output_write_header(AVFormatContext* context) {
  if (context == nullptr || context->oformat == nullptr) return FW_ERROR_INVAL;
  // Header and trailer callbacks are optional and count as success when absent; write_packet is
  // required.
  return context->oformat->write_header != nullptr ? context->oformat->write_header(context) : 0;
}

int output_write_packet(AVFormatContext* context, AVPacket* packet) {
  if (context == nullptr || context->oformat == nullptr || packet == nullptr ||
      context->oformat->write_packet == nullptr) {
    return FW_ERROR_INVAL;
  }
  // Muxers can index the streams without checking: with two streams, only 0 and 1 get through.
  if (packet->stream_index < 0 || packet->stream_index >= int(context->nb_streams)) {
    return FW_ERROR_INVAL;
  }
  return context->oformat->write_packet(context, packet);
}

int output_write_trailer(AVFormatContext* context) {
  if (context == nullptr || context->oformat == nullptr) return FW_ERROR_INVAL;
  return context->oformat->write_trailer != nullptr ? context->oformat->write_trailer(context)
                                                    : 0;
}

int output_close(AVFormatContext* context) {
  if (context == nullptr) return 0;
  // The byte stream lives inside the context, so it is closed first and its result kept for the
  // caller.
  int result = bio_close(&context->pb);
  format_context_free(context);
  return result;
}

void output_abandon(AVFormatContext* context) {
  if (context == nullptr) return;
  bio_abandon(&context->pb);
  format_context_free(context);
}

}  // extern "C"
