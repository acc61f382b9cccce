#include "host/ape_demuxer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "ape/ape.h"
#include "ape/container/block_time.h"
#include "cue/cue_embedded.h"
#include "cue/cue_track.h"
#include "framework/log.h"
#include "host/ape_codec_id.h"
#include "host/failed_frame_report.h"
#include "host/host_stream_io.h"
#include "host/input_address.h"

namespace host {
namespace {

constexpr int kErrorIo = -5;
constexpr int kErrorNoMemory = -12;
constexpr int kErrorInvalid = -22;
constexpr int kEndOfData = -1;

ApeDemuxerContext* Record(AVFormatContext* context) {
  return static_cast<ApeDemuxerContext*>(context->priv_data);
}

uint32_t ReadU16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The decoder reads the framework's byte stream through the adapter.
int64_t StreamRead(void* user, void* buffer, size_t size) {
  uint32_t got = 0;
  const auto count = static_cast<uint32_t>(size > UINT32_MAX ? UINT32_MAX : size);
  if (static_cast<HostStreamIo*>(user)->Read(buffer, count, &got) != 0 && got == 0) return -1;
  return got;
}
int StreamSeek(void* user, int64_t offset, int whence) {
  if (whence < 0 || whence > 2) return -1;
  return static_cast<HostStreamIo*>(user)->Seek(offset, static_cast<ape::SeekOrigin>(whence)) == 0 ? 0 : -1;
}
int64_t StreamTell(void* user) { return static_cast<HostStreamIo*>(user)->GetPosition(); }
int64_t StreamSize(void* user) { return static_cast<HostStreamIo*>(user)->GetSize(); }

// Releases what read_header made: the decoder, then the adapter it reads.
void ReleaseAll(ApeDemuxerContext* record) {
  ape_decoder_close(record->decoder);
  record->decoder = nullptr;
  delete record->io;
  record->io = nullptr;
}

// What is wrong with a file that opens: a cut end and a stored WAV header
// that disagrees with the APE header are reported as damage; playing goes on.
void ReportDamage(AVFormatContext* context, ape_decoder* decoder, const ape_stream_info& info) {
  ape_file_state state;
  ape_decoder_get_file_state(decoder, &state);
  if (state.truncated) {
    if (state.first_lost_frame < info.total_frames) {
      const uint64_t first = uint64_t{state.first_lost_frame} * info.blocks_per_frame;
      av_log(context, AV_LOG_WARNING,
             "truncated: the file ends inside frame %u of %u, %llu bytes are missing; %s plays as silence",
             state.first_lost_frame, info.total_frames, static_cast<unsigned long long>(state.missing_bytes),
             ape::FormatBlockSpan(static_cast<int64_t>(first), static_cast<int64_t>(info.total_blocks),
                                  static_cast<int32_t>(info.sample_rate))
                 .c_str());
    } else {
      av_log(context, AV_LOG_WARNING, "truncated: %llu bytes are missing at the end of the file",
             static_cast<unsigned long long>(state.missing_bytes));
    }
  }
  ape_header_mismatch mismatch;
  for (size_t i = 0; ape_decoder_header_mismatch(decoder, i, &mismatch) == 1; ++i) {
    av_log(context, AV_LOG_WARNING, "%s", mismatch.text);
  }
}

int ReadHeader(AVFormatContext* context, ApeDemuxerContext* record) {
  bio_seek(&context->pb, 0, 0);
  record->io = new (std::nothrow) HostStreamIo(&context->pb, 0);
  if (record->io == nullptr) return kErrorNoMemory;

  const ape_io io{StreamRead, StreamSeek, StreamTell, StreamSize};
  int status = APE_OK;
  record->decoder = ape_decoder_open_io(&io, record->io, 0, &status);
  if (record->decoder == nullptr) {
    if (status == APE_ERROR_NO_MEMORY) return kErrorNoMemory;
    // The reason, without the "cannot decode: " the tools put before it.
    std::string why = ape_last_error_detail();
    if (why.rfind("cannot decode: ", 0) == 0) why = why.substr(15);
    av_log(context, AV_LOG_ERROR, "%s", why.c_str());
    return kErrorIo;
  }
  ape_stream_info info;
  ape_decoder_get_info(record->decoder, &info);
  if (info.version < 3930) {
    av_log(context, AV_LOG_ERROR, "file version %u; this input plays versions from 3930 on", info.version);
    return kErrorIo;
  }
  if (info.block_align == 0 || info.block_align > INT_MAX / kApeBlocksPerPacket) {
    av_log(context, AV_LOG_ERROR, "blocks of an impossible size");
    return kErrorIo;
  }
  record->blockAlign = int32_t(info.block_align);

  // "album.ape|N": track N of the sheet in the file's tag; as the host has
  // it, no track number (or 0) is the whole file.
  std::string name;
  int32_t number = 0;
  if (!host::SplitInputAddress(context, &name, &number)) return kErrorInvalid;
  cue::CueTrackRange track;
  if (number != 0) {
    std::string why;
    const int32_t resolved = cue::ResolveEmbeddedTrack(ape_decoder_tag(record->decoder), name, number, &track, &why);
    if (resolved != cue::kCueTrackOk) {
      av_log(context, AV_LOG_ERROR, "%s", why.c_str());
      return resolved;
    }
  }
  // The sheet's positions count in the file's own blocks.
  const auto total = static_cast<int64_t>(info.total_blocks);
  const auto rate = static_cast<int32_t>(info.sample_rate);
  const int64_t start = track.StartBlock(rate), finish = track.FinishBlock(rate);
  record->firstBlock = start < 0 ? 0 : std::min<int64_t>(start, total);
  const int64_t end = finish < 0 ? total : std::min<int64_t>(finish, total);
  record->totalBlocks = std::max<int64_t>(end - record->firstBlock, 0);

  ReportDamage(context, record->decoder, info);
  if (ape_decoder_seek(record->decoder, static_cast<uint64_t>(record->firstBlock)) != APE_OK) {
    av_log(context, AV_LOG_ERROR, "%s", ape_last_error_detail());
    return kErrorIo;
  }

  // The stream's layout from the file's WAV header when it is the canonical
  // 44 bytes, else (a longer stored header, a track) from the APE header.
  uint32_t channels = info.channels, sampleRate = info.sample_rate;
  uint8_t header[44] = {};
  if (number == 0 && ape_decoder_wav_header(record->decoder, nullptr, 0) == 44 &&
      ape_decoder_wav_header(record->decoder, header, sizeof header) == 44) {
    channels = ReadU16(header + 22);
    sampleRate = ReadU32(header + 24);
  }
  record->sampleRate = static_cast<int32_t>(sampleRate);
  AVStream* stream = av_new_stream(context, 1);
  if (stream == nullptr) return kErrorNoMemory;
  const auto lengthMs = static_cast<int64_t>(info.length_ms);
  stream_set_timestamp_params(stream, 32, 1, 1000000);

  AVCodecContext* codec = stream->codec;
  codec->codec_type = CODEC_TYPE_AUDIO;
  codec->codec_id = APE_CODEC_ID;
  std::strcpy(codec->codec_name, "APE");
  codec->channels = int(channels);
  codec->sample_rate = int(sampleRate);
  // Packets carry the file's own sample width; say so, so that 8- and
  // 24-bit streams are not taken for 16-bit ones.
  codec->bits_per_sample = int(info.bits_per_sample);
  stream->id = 1;
  stream->start_time = 0;
  // A track lasts as long as it does through the CUE input.
  stream->duration = track.track > 0
                         ? cue::CueTrackDurationFrames(track, static_cast<int64_t>(info.total_blocks),
                                                       static_cast<int32_t>(info.sample_rate)) *
                               cue::kCueMicrosecondsPerFrame
                         : lengthMs * 1000;
  context->duration = stream->duration;
  return 0;
}

}  // namespace

int ape_read_probe(AVProbeData* probe) {
  if (probe->buf_size > kApeProbeMinimumBytes && std::memcmp(probe->buf, "MAC ", 4) == 0) {
    return AVPROBE_SCORE_MAX;
  }
  return 0;
}

int ape_read_header(AVFormatContext* context, AVFormatParameters*) {
  ApeDemuxerContext* record = Record(context);
  int result;
  try {
    result = ReadHeader(context, record);
  } catch (...) {
    result = kErrorNoMemory;
  }
  if (result != 0) ReleaseAll(record);
  return result;
}

int ape_read_packet(AVFormatContext* context, AVPacket* packet) {
  ApeDemuxerContext* record = Record(context);
  if (record->decoder == nullptr) return kErrorIo;
  if (packet_alloc_payload(packet, record->blockAlign * kApeBlocksPerPacket) < 0) return kErrorIo;
  const uint64_t end = static_cast<uint64_t>(record->firstBlock + record->totalBlocks);
  const uint64_t at = ape_decoder_tell(record->decoder);
  const int64_t read =
      at >= end ? 0 : ape_decoder_read(record->decoder, packet->data, std::min<uint64_t>(kApeBlocksPerPacket, end - at));
  if (read < 0) av_log(context, AV_LOG_ERROR, "%s", ape_last_error_detail());
  const int64_t blocks = read < 0 ? 0 : read;
  host::ReportFailedFrames(context, record->decoder, record->sampleRate);
  packet->stream_index = 0;
  if (blocks > 0 && blocks <= kApeBlocksPerPacket) {
    packet->size = static_cast<int>(blocks) * record->blockAlign;
    return packet->size;
  }
  // Nothing left: the payload is not handed out, so release it here.
  packet_release(packet);
  return kEndOfData;
}

int ape_read_close(AVFormatContext* context) {
  ReleaseAll(Record(context));
  return 0;
}

int ape_read_seek(AVFormatContext* context, int, int64_t timestamp, int) {
  ApeDemuxerContext* record = Record(context);
  if (record->decoder == nullptr || context->nb_streams == 0) return 0;
  // Seeking goes to whole seconds: the fraction is dropped.
  const int64_t seconds = timestamp / 1000000;
  const int64_t rate = record->sampleRate;
  // Past the end is told before the product, which could overflow.
  const bool inside = seconds >= 0 && (rate <= 0 || seconds <= record->totalBlocks / rate);
  const int64_t block = inside ? seconds * rate : 0;
  AVStream* stream = context->streams[0];
  // Before the start or past the end of the part: start again.
  if (!inside || block > record->totalBlocks) {
    ape_decoder_seek(record->decoder, static_cast<uint64_t>(record->firstBlock));
    stream->cur_dts = 0;
  } else {
    // The stream's position is where playback goes on: the whole second.
    ape_decoder_seek(record->decoder, static_cast<uint64_t>(record->firstBlock + block));
    stream->cur_dts = seconds * 1000000;
  }
  return 0;
}

int64_t ape_read_timestamp(AVFormatContext*, int, int64_t*, int64_t) { return AV_NOPTS_VALUE; }

}  // namespace host
