#include "host/ape_demuxer.h"

#include <climits>
#include <cstring>
#include <new>

#include "ape/container/ape_file_info.h"
#include "ape/container/ape_header_reader.h"
#include "ape/container/ape_info.h"
#include "ape/container/block_time.h"
#include "ape/container/error_code.h"
#include "ape/container/frame_data_check.h"
#include "ape/container/wav_header_check.h"
#include "ape/decoder/frame_decompressor.h"
#include "ape/factory/decoder_factory.h"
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

// What the stream needs from the file's WAV header. The canonical 44-byte
// header holds it; a file whose stored header is longer does not answer the
// 44-byte query, and then the file's own values stand in.
struct PcmLayout {
  uint32_t channels;
  uint32_t sampleRate;
  uint32_t dataBytes;
};

PcmLayout QueryLayout(ape::FrameDecompressor* decompressor) {
  uint8_t header[44] = {};
  decompressor->GetInfo(ape::InfoId::WavHeaderData, reinterpret_cast<ape::InfoValue>(header),
                        sizeof(header));
  PcmLayout layout{ReadU16(header + 22), ReadU32(header + 24), ReadU32(header + 40)};
  if (layout.channels == 0) {
    layout.channels = uint32_t(decompressor->GetInfo(ape::InfoId::Channels));
    layout.sampleRate = uint32_t(decompressor->GetInfo(ape::InfoId::SampleRate));
    layout.dataBytes = uint32_t(decompressor->GetInfo(ape::InfoId::WavDataBytes));
  }
  return layout;
}

// Releases what read_header or the input made: the adapter, then the
// decompressor with its information object (the record keeps the
// information object itself only until a decompressor takes it over).
void ReleaseAll(ApeDemuxerContext* record) {
  delete record->io;
  record->io = nullptr;
  delete record->decompressor;
  record->decompressor = nullptr;
  delete record->info;
  record->info = nullptr;
}

// What is wrong with a file that opens: a cut end and a stored WAV header
// that disagrees with the APE header are reported as damage; playing goes on.
void ReportDamage(AVFormatContext* context, ApeDemuxerContext* demuxer, const ape::ApeFileInfo* record) {
  if (record == nullptr) return;
  const ape::FrameDataCut cut = ape::FindFrameDataCut(*record, demuxer->io->GetSize());
  if (cut.missingBytes > 0) {
    if (cut.firstLostFrame >= 0) {
      demuxer->lostFromFrame = cut.firstLostFrame + 1;
      const int64_t first = int64_t{cut.firstLostFrame} * record->blocksPerFrame;
      av_log(context, AV_LOG_WARNING,
             "truncated: the file ends inside frame %d of %d, %lld bytes are missing; %s plays as silence",
             int(cut.firstLostFrame), int(record->totalFrames), static_cast<long long>(cut.missingBytes),
             ape::FormatBlockSpan(first, record->totalBlocks, record->sampleRate).c_str());
    } else {
      av_log(context, AV_LOG_WARNING, "truncated: %lld bytes are missing at the end of the file",
             static_cast<long long>(cut.missingBytes));
    }
  }
  for (const ape::WavHeaderMismatch& mismatch : ape::CheckStoredWavHeader(*record)) {
    av_log(context, AV_LOG_WARNING, "%s", mismatch.text.c_str());
  }
}

// Frames the decompressor found failed since the last report, each with its
// place in time.
void ReportFailedFrames(AVFormatContext* context, ApeDemuxerContext* record) {
  host::ReportNewFailedFrames(context, record->decompressor, &record->reportedFailures, record->lostFromFrame);
}

int ReadHeader(AVFormatContext* context, ApeDemuxerContext* record) {
  bio_seek(&context->pb, 0, 0);
  record->io = new (std::nothrow) HostStreamIo(&context->pb, 0);
  if (record->io == nullptr) return kErrorNoMemory;

  int32_t error = 0;
  record->info = new (std::nothrow) ape::ApeInfo(&error, record->io);
  if (record->info == nullptr) return kErrorNoMemory;
  if (error != 0) {
    // The file information object keeps no reason; the header reader says it.
    ape::ApeHeaderReader reader(record->io);
    ape::ApeFileInfo scratch;
    reader.Analyze(&scratch);
    av_log(context, AV_LOG_ERROR, "%s",
           reader.LastFailure() == ape::ApeHeaderReader::Failure::None ? "not an APE file" : reader.LastFailureText());
    return kErrorIo;
  }
  const auto version = int32_t(record->info->GetInfo(ape::InfoId::Version));
  if (version < 3930) {
    av_log(context, AV_LOG_ERROR, "file version %d; this input plays versions from 3930 on", int(version));
    return kErrorIo;
  }
  std::string refusal;
  const auto* file = reinterpret_cast<const ape::ApeFileInfo*>(record->info->GetInfo(ape::InfoId::FileInfoRecord));
  if (file != nullptr) refusal = ape::DescribeDecoderRefusal(*file);

  // "album.ape|N": track N of the sheet in the file's tag; as the host has
  // it, no track number (or 0) is the whole file.
  std::string name;
  int32_t number = 0;
  if (!host::SplitInputAddress(context, &name, &number)) return kErrorInvalid;
  cue::CueTrackRange track;
  if (number != 0) {
    std::string why;
    const int32_t resolved = cue::ResolveEmbeddedTrack(record->info, name, number, &track, &why);
    if (resolved != cue::kCueTrackOk) {
      av_log(context, AV_LOG_ERROR, "%s", why.c_str());
      return resolved;
    }
  }

  // The decompressor takes the information object over, also when its
  // construction fails or throws; only when it cannot be allocated at all is
  // the object still ours.
  ape::ApeInfo* info = record->info;
  record->info = nullptr;
  record->decompressor = new (std::nothrow) ape::FrameDecompressor(&error, info, track.startBlock, track.finishBlock);
  if (record->decompressor == nullptr) {
    delete info;
    return kErrorNoMemory;
  }
  if (error != 0) {
    av_log(context, AV_LOG_ERROR, "the decoder refuses the file (error %d)", int(error));
    return kErrorIo;
  }

  ape::FrameDecompressor* decompressor = record->decompressor;
  ape::InfoValue blockAlign = decompressor->GetInfo(ape::InfoId::BlockAlign);
  if (blockAlign <= 0 || blockAlign > INT_MAX / kApeBlocksPerPacket) {
    av_log(context, AV_LOG_ERROR, "%s", refusal.empty() ? "blocks of an impossible size" : refusal.c_str());
    return kErrorIo;
  }
  record->blockAlign = int32_t(blockAlign);

  // The file information object lives on inside the decompressor.
  ReportDamage(context, record, file);
  if (const int32_t sought = decompressor->Seek(0); sought != 0) {
    if (refusal.empty()) {
      av_log(context, AV_LOG_ERROR, "the decoder cannot start (error %d)", int(sought));
    } else {
      av_log(context, AV_LOG_ERROR, "%s", refusal.c_str());
    }
    return kErrorIo;
  }
  ReportFailedFrames(context, record);

  PcmLayout layout = QueryLayout(decompressor);
  AVStream* stream = av_new_stream(context, 1);
  if (stream == nullptr) return kErrorNoMemory;
  int64_t lengthMs = int64_t(decompressor->GetInfo(ape::InfoId::LengthMs));
  stream_set_timestamp_params(stream, 32, 1, 1000000);

  AVCodecContext* codec = stream->codec;
  codec->codec_type = CODEC_TYPE_AUDIO;
  codec->codec_id = APE_CODEC_ID;
  std::strcpy(codec->codec_name, "APE");
  codec->channels = int(layout.channels);
  codec->sample_rate = int(layout.sampleRate);
  // Packets carry the file's own sample width; say so, so that 8- and
  // 24-bit streams are not taken for 16-bit ones.
  codec->bits_per_sample = int(decompressor->GetInfo(ape::InfoId::BitsPerSample));
  stream->id = 1;
  stream->start_time = 0;
  // A track lasts as long as it does through the CUE input.
  stream->duration = track.track > 0
                         ? cue::CueTrackDurationFrames(track, lengthMs) * cue::kCueMicrosecondsPerFrame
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
  if (record->decompressor == nullptr) return kErrorIo;
  if (packet_alloc_payload(packet, record->blockAlign * kApeBlocksPerPacket) < 0) return kErrorIo;
  int32_t blocks = 0;
  try {
    record->decompressor->GetData(packet->data, kApeBlocksPerPacket, &blocks);
    // Also the frames a seek decoded to find its position.
    ReportFailedFrames(context, record);
  } catch (...) {
    blocks = 0;
  }
  packet->stream_index = 0;
  if (blocks > 0 && blocks <= kApeBlocksPerPacket) {
    packet->size = blocks * record->blockAlign;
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
  if (record->decompressor == nullptr || context->nb_streams == 0) return 0;
  // Seeking goes to whole seconds: the fraction is dropped.
  PcmLayout layout = QueryLayout(record->decompressor);
  int64_t seconds = timestamp / 1000000;
  int64_t block = seconds * int64_t(layout.sampleRate);
  int64_t position = block * record->blockAlign;
  AVStream* stream = context->streams[0];
  try {
    if (seconds < 0 || position > int64_t(layout.dataBytes) || block > INT32_MAX) {
      // Before the start or past the end of the data: start again.
      record->decompressor->Seek(0);
      stream->cur_dts = 0;
    } else {
      // The stream's position is where playback goes on: the whole second.
      record->decompressor->Seek(int32_t(block));
      stream->cur_dts = seconds * 1000000;
    }
  } catch (...) {
  }
  return 0;
}

int64_t ape_read_timestamp(AVFormatContext*, int, int64_t*, int64_t) { return AV_NOPTS_VALUE; }

}  // namespace host
