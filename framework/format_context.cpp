// Format contexts, their streams, and packets.
#include <cstdlib>
#include <cstring>
#include <limits>

#include "framework/format.h"

namespace {

// Creates and frees the heap records that the input and output sides share: contexts, their
// streams and packet payloads. A context owns the streams entered in its table and its private
// record, so freeing it releases all of them. A packet owns its payload through its destruct
// pointer, which packet_release runs.
void FreeStreams(AVFormatContext* context) {
  for (unsigned i = 0; i < context->nb_streams; ++i) {
    AVStream* stream = context->streams[i];
    if (stream == nullptr) continue;
    codec_context_free(stream->codec);
    std::free(stream->priv_data);
    std::free(stream);
    context->streams[i] = nullptr;
  }
  // With the count back at zero, a later format_context_free finds no streams to free twice, as
  // happens after a failed header.
  context->nb_streams = 0;
}

}  // namespace

namespace framework {
// Used by the input side when a header fails.
void ReleaseStreams(AVFormatContext* context) { FreeStreams(context); }
}  // namespace framework

extern "C" {

AVFormatContext* format_context_alloc(void) {
  auto* context = static_cast<AVFormatContext*>(std::calloc(1, sizeof(AVFormatContext)));
  if (context != nullptr) {
    context->start_time = AV_NOPTS_VALUE;
    context->duration = AV_NOPTS_VALUE;
  }
  return context;
}

void format_context_free(AVFormatContext* context) {
  if (context == nullptr) return;
  FreeStreams(context);
  std::free(context->priv_data);
  std::free(context);
}

AVStream* av_new_stream(AVFormatContext* context, int id) {
  if (context == nullptr || context->nb_streams >= MAX_STREAMS) return nullptr;
  auto* stream = static_cast<AVStream*>(std::calloc(1, sizeof(AVStream)));
  if (stream == nullptr) return nullptr;
  stream->codec = codec_context_alloc();
  // The stream enters the table only once it is complete, so a failure here leaves the context's
  // count and table unchanged.
  if (stream->codec == nullptr) {
    std::free(stream);
    return nullptr;
  }
  stream->index = int(context->nb_streams);
  stream->id = id;
  stream->start_time = AV_NOPTS_VALUE;
  stream->duration = AV_NOPTS_VALUE;
  stream->cur_dts = 0;
  stream_set_timestamp_params(stream, 33, 1, AV_TIME_BASE);
  context->streams[context->nb_streams++] = stream;
  return stream;
}

void stream_set_timestamp_params(AVStream* stream, int wrap_bits, int num, int den) {
  if (stream == nullptr) return;
  stream->pts_wrap_bits = wrap_bits;
  stream->time_base.num = num;
  stream->time_base.den = den;
}

void packet_init(AVPacket* packet) {
  if (packet == nullptr) return;
  std::memset(packet, 0, sizeof(*packet));
  packet->pts = AV_NOPTS_VALUE;
  packet->dts = AV_NOPTS_VALUE;
  packet->pos = -1;
}

void packet_destruct_payload(AVPacket* packet) {
  if (packet == nullptr) return;
  std::free(packet->data);
  packet->data = nullptr;
  packet->size = 0;
  packet->destruct = nullptr;
}

int packet_alloc_payload(AVPacket* packet, int size) {
  if (packet == nullptr) return FW_ERROR_INVAL;
  packet_init(packet);
  // Keeps size plus padding within int: 2147483639 is the largest size accepted. The packet is
  // already initialised, so releasing a refused one does nothing.
  if (size < 0 || size > std::numeric_limits<int>::max() - PACKET_PADDING_SIZE) {
    return FW_ERROR_INVAL;
  }
  auto* data = static_cast<uint8_t*>(std::malloc(size_t(size) + PACKET_PADDING_SIZE));
  if (data == nullptr) return FW_ERROR_NOMEM;
  // Only the padding is zeroed, bytes 100 to 107 for a size of 100; the payload itself is
  // uninitialised until the caller fills it.
  std::memset(data + size, 0, PACKET_PADDING_SIZE);
  packet->data = data;
  packet->size = size;
  packet->destruct = packet_destruct_payload;
  return 0;
}

void packet_release(AVPacket* packet) {
  if (packet == nullptr) return;
  // A format may have installed its own destruct, so the fields are cleared afterwards whatever it
  // did, and a second release has no effect.
  if (packet->destruct != nullptr) packet->destruct(packet);
  packet->data = nullptr;
  packet->size = 0;
  packet->destruct = nullptr;
}

}  // extern "C"
