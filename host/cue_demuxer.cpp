// The "CUE" input format: plays one track of the APE file a CUE sheet names.
// The address is "SHEET|N": the framework opened its name part and hands N
// back as parameter 0, which must be a track number (track_address.h); as
// the host has it, no parameter or 0 plays the whole file. Why an input
// cannot be opened or sought goes to the framework's message channel.
#include "host/cue_demuxer.h"

#include <cstring>

#include <memory>
#include <new>

#include "cue/cue_sheet.h"
#include "cue/cue_track.h"
#include "framework/format.h"
#include "framework/log.h"
#include "host/ape_codec_id.h"
#include "host/failed_frame_report.h"
#include "host/input_address.h"

namespace {

constexpr int kProbeMinimumBytes = 200;

// Private record of an opened input, zero-filled by the framework.
struct CueDemuxer {
  cue::CueTrackStream* track;  // owned: the track's place and the decoder on its file
  int32_t blockAlign;
  int32_t sampleRate;   // of the audio file: seeks count its blocks
  int64_t totalBlocks;  // of the track
};

char Upper(unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); }

// Position of `word` (upper case) in text[from, length), any case, or -1.
long FindNoCase(const unsigned char* text, size_t length, size_t from, const char* word) {
  size_t wordLength = std::strlen(word);
  for (size_t i = from; i + wordLength <= length; ++i) {
    size_t k = 0;
    while (k < wordLength && Upper(text[i + k]) == word[k]) ++k;
    if (k == wordLength) return static_cast<long>(i);
  }
  return -1;
}

}  // namespace

int cue_private_size() { return static_cast<int>(sizeof(CueDemuxer)); }

int cue_read_probe(AVProbeData* probe) {
  if (!probe || !probe->buf || probe->buf_size <= kProbeMinimumBytes) return 0;
  // The probe data is searched as text: up to its first zero byte.
  size_t length = strnlen(reinterpret_cast<const char*>(probe->buf), static_cast<size_t>(probe->buf_size));
  long file = FindNoCase(probe->buf, length, 0, "FILE");
  if (file < 0) return 0;
  return FindNoCase(probe->buf, length, static_cast<size_t>(file), "TRACK") >= 0 ? AVPROBE_SCORE_MAX : 0;
}

int cue_read_header(AVFormatContext* context, AVFormatParameters*) {
  if (!context || !context->priv_data) return FW_ERROR_GENERIC;
  auto* demuxer = static_cast<CueDemuxer*>(context->priv_data);

  int32_t track = 0;
  std::string sheetName;
  if (!host::SplitInputAddress(context, &sheetName, &track)) return FW_ERROR_INVAL;

  std::unique_ptr<cue::CueTrackStream> opening(new (std::nothrow) cue::CueTrackStream);
  if (!opening) return FW_ERROR_NOMEM;
  cue::CueTrackStream& stream = *opening;
  std::string why;
  int32_t opened = cue::OpenCueTrack(sheetName.c_str(), track, &stream, &why);
  if (opened != cue::kCueTrackOk) {
    // The player hears why; nothing is written anywhere.
    av_log(context, AV_LOG_ERROR, "%s", why.c_str());
    return opened;
  }

  AVStream* avStream = av_new_stream(context, 1);
  if (!avStream) {
    av_log(context, AV_LOG_ERROR, "out of memory");
    return FW_ERROR_NOMEM;  // the decoder goes with `stream`
  }
  stream_set_timestamp_params(avStream, 32, 1, AV_TIME_BASE);
  AVCodecContext* codec = avStream->codec;
  codec->codec_type = CODEC_TYPE_AUDIO;
  codec->codec_id = APE_CODEC_ID;
  std::strncpy(codec->codec_name, "APE", sizeof codec->codec_name - 1);
  codec->channels = stream.channels;
  codec->sample_rate = stream.sampleRate;
  codec->bits_per_sample = stream.bitsPerSample;
  avStream->id = 1;
  avStream->start_time = 0;
  avStream->duration = stream.durationMicroseconds;
  context->duration = stream.durationMicroseconds;

  demuxer->blockAlign = stream.blockAlign;
  demuxer->sampleRate = stream.sampleRate;
  demuxer->totalBlocks = stream.totalBlocks;
  demuxer->track = opening.release();
  return 0;
}

int cue_read_packet(AVFormatContext* context, AVPacket* packet) {
  if (!context || !context->priv_data || !packet) return FW_ERROR_IO;
  auto* demuxer = static_cast<CueDemuxer*>(context->priv_data);
  if (!demuxer->track || demuxer->blockAlign <= 0 || demuxer->blockAlign > INT32_MAX / cue::kCuePacketBlocks)
    return FW_ERROR_IO;
  if (packet_alloc_payload(packet, demuxer->blockAlign * cue::kCuePacketBlocks) < 0) return FW_ERROR_IO;
  const int64_t read = demuxer->track->Read(packet->data, cue::kCuePacketBlocks);
  if (read < 0) av_log(context, AV_LOG_ERROR, "%s", ape_last_error_detail());
  const int64_t blocks = read < 0 ? 0 : read;
  // Damage is told as it is met, as the APE input tells it; playing goes on.
  host::ReportFailedFrames(context, demuxer->track->decoder.get(), demuxer->sampleRate);
  packet->stream_index = 0;
  if (blocks > 0) {
    packet->size = static_cast<int>(blocks) * demuxer->blockAlign;
    return packet->size;
  }
  // The end of the track.
  if (packet->destruct) packet->destruct(packet);
  return FW_ERROR_IO;
}

int cue_read_seek(AVFormatContext* context, int, int64_t timestamp, int) {
  if (!context || !context->priv_data) return FW_ERROR_INVAL;
  auto* demuxer = static_cast<CueDemuxer*>(context->priv_data);
  if (!demuxer->track || context->nb_streams == 0 || demuxer->sampleRate <= 0) return FW_ERROR_INVAL;
  AVStream* stream = context->streams[0];
  // Whole seconds from the track's start, as the APE input seeks; before the
  // start is the start.
  const int64_t seconds = timestamp < 0 ? 0 : timestamp / AV_TIME_BASE;
  // Past the end is told before the product, which could overflow.
  const bool past = seconds > demuxer->totalBlocks / demuxer->sampleRate;
  const int64_t block = past ? 0 : seconds * demuxer->sampleRate;
  if (past || block > demuxer->totalBlocks) {
    av_log(context, AV_LOG_ERROR, "%lld s is past the end of the track (%lld s)", static_cast<long long>(seconds),
           static_cast<long long>(demuxer->totalBlocks / demuxer->sampleRate));
    return FW_ERROR_INVAL;
  }
  const int result = demuxer->track->Seek(static_cast<uint64_t>(block));
  if (result != 0) {
    av_log(context, AV_LOG_ERROR, "the decoder cannot seek to %lld s of the track: %s",
           static_cast<long long>(seconds), ape_last_error_detail());
    return FW_ERROR_IO;
  }
  stream->cur_dts = seconds * AV_TIME_BASE;
  return 0;
}

int cue_read_close(AVFormatContext* context) {
  if (context && context->priv_data) {
    auto* demuxer = static_cast<CueDemuxer*>(context->priv_data);
    delete demuxer->track;
    demuxer->track = nullptr;
  }
  cue::FreeCueSheet();
  return 0;
}
