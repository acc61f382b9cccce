// Writing a PCM WAV file through an output format: the player's "save as".
#include <cstring>
#include <memory>
#include <vector>

#include "ape/output/output_file.h"
#include "framework/byte_stream.h"
#include "framework/format.h"
#include "player/framework_setup.h"
#include "player/message_log.h"
#include "player/player.h"
#include "player/wav_file.h"

namespace player {
namespace {

// The WAV input, read through the framework's byte stream.
class WavInput {
 public:
  ~WavInput() { bio_close(&stream_); }
  int Open(const char* name) { return bio_open(&stream_, name, URL_RDONLY); }
  ByteIOContext* Get() { return &stream_; }

 private:
  ByteIOContext stream_{};
};

// An output context that is abandoned (its unfinished file dropped)
// unless it was closed.
class OutputGuard {
 public:
  ~OutputGuard() {
    if (context_ != nullptr) output_abandon(context_);
  }
  AVFormatContext** Slot() { return &context_; }
  AVFormatContext* Get() const { return context_; }
  int Close() {
    int result = output_close(context_);
    context_ = nullptr;
    return result;
  }

 private:
  AVFormatContext* context_ = nullptr;
};

}  // namespace

int MuxWavFile(const char* input, const char* output, const MuxOptions& options, std::string* error) {
  // Before the input is read. The output formats write files that seek
  // (the encoder library's APE file, the byte stream), and write whatever
  // name they are given: only a regular file will do.
  *error = ape::CheckOutputTarget(output, ape::OutputPolicy{options.force, true}, {input});
  if (!error->empty()) return 1;
  MessageScope messages;
  // A failing step is "OUTPUT: what failed: why", the reason being what the
  // format logged, else the result in words.
  auto stepFailed = [&](const char* what, int result) {
    return Failure(messages, std::string(output) + ": " + what, result);
  };
  SetUpFramework();
  WavInput wav;
  if (const int opened = wav.Open(input); opened != 0) {
    *error = Failure(messages, std::string(input) + ": cannot open", opened);
    return 1;
  }
  WavLayout layout;
  std::string why;
  if (!ReadWavLayout(wav.Get(), &layout, &why)) {
    *error = std::string(input) + ": " + why;
    return 1;
  }

  // The encoders take frames of 16-bit PCM.
  if (layout.bitsPerSample != 16) {
    *error = std::string(input) + ": cannot write it: it has " + std::to_string(layout.bitsPerSample) +
             "-bit samples; only 16-bit PCM can be written through an output format";
    return 1;
  }

  OutputGuard guard;
  int result = output_open(guard.Slot(), options.formatName, output);
  if (result != 0) {
    *error = stepFailed("cannot open the output", result);
    return 1;
  }
  AVFormatContext* context = guard.Get();
  AVStream* stream = av_new_stream(context, 0);
  if (stream == nullptr) {
    *error = stepFailed("cannot add a stream", FW_ERROR_NOMEM);
    return 1;
  }
  AVCodecContext* codec = stream->codec;
  codec->codec_type = CODEC_TYPE_AUDIO;
  codec->codec_id = context->oformat->audio_codec;
  codec->channels = layout.channels;
  codec->sample_rate = layout.sampleRate;
  codec->bits_per_sample = layout.bitsPerSample;

  AVCodec* encoder = codec_find_encoder(codec->codec_id);
  if (encoder == nullptr) {
    *error = stepFailed("no encoder for the format", FW_ERROR_NOT_FOUND);
    return 1;
  }
  result = codec_open(codec, encoder);
  if (result != 0) {
    *error = stepFailed("cannot open the encoder", result);
    return 1;
  }
  int blockAlign = codec_pcm_block_align(codec);
  int frameBlocks = codec->frame_size;
  if (blockAlign <= 0 || frameBlocks <= 0 || frameBlocks > (1 << 24) / blockAlign) {
    *error = stepFailed("cannot open the encoder", FW_ERROR_INVAL);
    return 1;
  }

  result = output_write_header(context);
  if (result != 0) {
    *error = stepFailed("cannot start writing", result);
    return 1;
  }

  std::vector<uint8_t> samples(size_t(frameBlocks) * size_t(blockAlign));
  std::vector<uint8_t> encoded(samples.size());
  int64_t offset = layout.dataOffset;
  int64_t remaining = layout.dataBytes;
  int64_t blocksDone = 0;
  int writeResult = 0;
  const char* failedStep = nullptr;
  while (remaining > 0) {
    int32_t want = remaining < int64_t(samples.size()) ? int32_t(remaining) : int32_t(samples.size());
    int32_t got = ReadWavBytes(wav.Get(), offset, samples.data(), want);
    if (got != want) {
      failedStep = "";
      writeResult = FW_ERROR_IO;
      break;
    }
    offset += got;
    remaining -= got;
    // The last frame may be shorter: the encoder takes frame_size blocks.
    codec->frame_size = got / blockAlign;
    int bytes = codec_encode_audio(codec, encoded.data(), int(encoded.size()), samples.data());
    codec->frame_size = frameBlocks;
    if (bytes < 0) {
      failedStep = "encoding failed";
      writeResult = bytes;
      break;
    }
    AVPacket packet;
    packet_init(&packet);
    packet.data = encoded.data();
    packet.size = bytes;
    packet.stream_index = 0;
    packet.pts = packet.dts = blocksDone;
    blocksDone += got / blockAlign;
    writeResult = output_write_packet(context, &packet);
    if (writeResult < 0) {
      failedStep = "writing failed";
      break;
    }
  }
  // The trailer also releases what the header set up, so it runs after a
  // failure too; the output is dropped then.
  int trailer = output_write_trailer(context);
  if (failedStep != nullptr && *failedStep == '\0') {
    *error = std::string(input) + ": reading failed: " + ResultText(writeResult);
    return 1;
  }
  if (failedStep != nullptr) {
    *error = stepFailed(failedStep, writeResult);
    return 1;
  }
  if (trailer != 0) {
    *error = stepFailed("cannot finish writing", trailer);
    return 1;
  }
  result = guard.Close();
  if (result != 0) {
    *error = stepFailed("cannot close the output", result);
    return 1;
  }
  return 0;
}

}  // namespace player
