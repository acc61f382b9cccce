#include "player/player.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "ape/output/output_file.h"
#include "cue/track_address.h"
#include "framework/format.h"
#include "framework/plugin.h"
#include "host/ape_demuxer.h"
#include "player/framework_setup.h"
#include "player/message_log.h"
#include "player/module_loader.h"
#include "player/wav_file.h"

namespace player {
namespace {

std::string StepFailed(const char* step, int result) {
  return std::string(step) + " failed (result " + std::to_string(result) + ")";
}

// Why the plug-in's probe passed over a file that may well be an APE file:
// the APE input takes only files of more than kApeProbeMinimumBytes that
// begin with "MAC " (a rule of the host's kept as it is), so a valid APE
// file that short is never played; apetool decode reads it. "" for
// anything else.
std::string TooShortToProbe(const std::string& address) {
  const cue::TrackAddress parsed = cue::ParseTrackAddress(address);
  if (parsed.hasTrack) return "";
  std::error_code failed;
  const std::filesystem::path path(parsed.file);
  if (!std::filesystem::is_regular_file(path, failed)) return "";
  const auto size = std::filesystem::file_size(path, failed);
  if (failed || size > static_cast<uintmax_t>(host::kApeProbeMinimumBytes)) return "";
  char magic[4] = {};
  FILE* file = std::fopen(parsed.file.c_str(), "rb");
  if (file == nullptr) return "";
  const size_t got = std::fread(magic, 1, sizeof magic, file);
  std::fclose(file);
  if (got != sizeof magic || std::memcmp(magic, "MAC ", 4) != 0) return "";
  return "an APE file of " + std::to_string(size) + " bytes is too short for the player's probe (it needs more than " +
         std::to_string(host::kApeProbeMinimumBytes) + " bytes); apetool decode reads it";
}

// Why a stream read in order cannot be probed: the player seeks in its
// input, and a pipe, FIFO or socket gives the probe's bytes only once.
std::string NotSeekable(const std::string& address) {
  std::error_code failed;
  const std::filesystem::path path(cue::ParseTrackAddress(address).file);
  if (!std::filesystem::is_fifo(path, failed) && !std::filesystem::is_socket(path, failed)) return "";
  return "; the player seeks in its input, which a pipe cannot do (apetool decode reads streams)";
}

// The slot a plug-in leaves its callback in; the player never needs it.
PluginCallback g_pluginCallback = nullptr;

struct InputCloser {
  void operator()(AVFormatContext* context) const { input_close(context); }
};

// The WAV output of a play, written through the output layer: a file that
// takes its target's place when complete, a device or FIFO, or standard
// output.
class WavSink {
 public:
  bool Open(const char* target, bool force, std::string* error) {
    file_ = ape::OpenOutput(target, ape::OutputPolicy{force, false}, error);
    return file_ != nullptr;
  }

  bool Start(int channels, int sampleRate, int bitsPerSample) {
    channels_ = channels;
    sampleRate_ = sampleRate;
    bits_ = bitsPerSample;
    // The sizes are not known yet: a header with both left open stands
    // until the end, where it is rewritten when the output can seek.
    uint8_t header[44];
    BuildWavHeader(header, channels_, sampleRate_, bits_, kUnknownWavLength);
    return Write(header, sizeof(header));
  }

  bool Write(const void* data, size_t bytes) { return bytes == 0 || file_->Write(data, bytes); }

  // A pipe or device keeps the provisional header; a file gets the real one.
  bool Finish(uint64_t dataBytes) {
    uint8_t header[44];
    BuildWavHeader(header, channels_, sampleRate_, bits_, dataBytes);
    if (file_->CanSeek() && !file_->WriteAt(0, header, sizeof(header))) return false;
    return file_->Commit();
  }

  const std::string& Error() const { return file_->Error(); }

 private:
  std::unique_ptr<ape::OutputFile> file_;  // discarded unless finished
  int channels_ = 0, sampleRate_ = 0, bits_ = 0;
};

}  // namespace

int LoadPluginModule(const std::string& path, std::string* error) {
  SetUpFramework();
  std::string why;
  void* module = ModuleOpen(path, &why);
  if (module == nullptr) {
    *error = "load plug-in failed: " + why;
    return 1;
  }
  auto entry = reinterpret_cast<PluginOpenFunction>(ModuleSymbol(module, PLUGIN_ENTRY_NAME));
  if (entry == nullptr) {
    *error = "load plug-in failed: " + path + " has no " PLUGIN_ENTRY_NAME;
    return 1;
  }
  int result = entry(&g_pluginCallback);
  if (result != 0) {
    *error = StepFailed(PLUGIN_ENTRY_NAME, result);
    return 1;
  }
  return 0;
}

// Beside the program in a build folder; in the private library folder of an
// installed program.
std::string DefaultPluginPath() {
  const std::string beside = ExecutableDirectory() + PluginModuleFileName();
  if (FILE* probe = std::fopen(beside.c_str(), "rb")) {
    std::fclose(probe);
    return beside;
  }
#ifdef PLAYER_INSTALLED_PLUGIN_DIR
  const std::string installed = ExecutableDirectory() + PLAYER_INSTALLED_PLUGIN_DIR + "/" + PluginModuleFileName();
  if (FILE* probe = std::fopen(installed.c_str(), "rb")) {
    std::fclose(probe);
    return installed;
  }
#endif
  return beside;
}

namespace {

// Where playback starts: the format's seek to the whole second, then the
// blocks up to the exact position skipped in the player.
struct SeekPlan {
  int64_t targetBlock = 0;  // the block playback starts at
  int64_t skipBlocks = 0;   // blocks to drop from the packets after the seek
};

// "90.5 s": up to microseconds, without trailing zeros.
std::string Seconds(double seconds) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", seconds);
  std::string out = text;
  if (out.find('.') != std::string::npos) {
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
  }
  return out + " s";
}

// 0, or 1 with *error set. Positions at or past the end are refused: the
// format would start again from the beginning.
int PlanSeek(AVFormatContext* context, double seconds, int sampleRate, MessageScope& messages,
             SeekPlan* plan, std::string* error) {
  const std::string where = std::string(context->filename) + ": cannot seek to " + Seconds(seconds);
  if (!std::isfinite(seconds) || seconds < 0) {
    *error = where + ": a position is a number of seconds from the start, 0 or more";
    return 1;
  }
  AVStream* stream = context->streams[0];
  const int64_t durationUs = stream->duration;
  // Beyond any duration a stream can have; the block count stays in range.
  if (seconds > 1e12 / double(sampleRate) ||
      (durationUs != AV_NOPTS_VALUE && durationUs >= 0 && seconds * AV_TIME_BASE >= double(durationUs))) {
    *error = where + ": past the end";
    if (durationUs != AV_NOPTS_VALUE && durationUs >= 0) {
      *error += " (" + Seconds(double(durationUs) / AV_TIME_BASE) + ")";
    }
    return 1;
  }
  plan->targetBlock = int64_t(std::floor(seconds * sampleRate));
  const int64_t whole = int64_t(std::floor(seconds));
  stream->cur_dts = AV_NOPTS_VALUE;
  int result = input_seek(context, -1, whole * AV_TIME_BASE, 0);
  if (result < 0) {
    *error = Failure(messages, where, result);
    return 1;
  }
  if (stream->cur_dts == whole * AV_TIME_BASE) {
    plan->skipBlocks = plan->targetBlock - whole * sampleRate;
  } else if (stream->cur_dts == 0 && whole > 0) {
    // The format found the position past its data and started again.
    *error = where + ": past the end";
    return 1;
  } else {
    // The format does not seek: everything before the position is skipped.
    plan->skipBlocks = plan->targetBlock;
  }
  if (plan->skipBlocks < 0) plan->skipBlocks = 0;
  return 0;
}

}  // namespace

int PlayAddress(const PlayOptions& options, PlaySummary* summary, std::string* error) {
  SetUpFramework();
  *summary = PlaySummary();
  MessageScope messages;
  const std::string address = options.address != nullptr ? options.address : "";
  if (address == "-") {
    *error = "-: cannot play standard input: the player opens its input by name and seeks in it (apetool decode - "
             "reads a stream)";
    return 1;
  }
  if (options.output != nullptr) {
    // Checked before the input is read: the file the address names (the
    // CUE sheet for a track) cannot be the output. An audio file that a
    // sheet names is found to be open when the output is opened.
    *error = ape::CheckOutputTarget(options.output, ape::OutputPolicy{options.force, false},
                                    {cue::ParseTrackAddress(address).file});
    if (!error->empty()) return 1;
  }
  std::unique_ptr<AVFormatContext, InputCloser> context(format_context_alloc());
  if (context == nullptr) {
    *error = address + ": cannot open: " + ResultText(FW_ERROR_NOMEM);
    return 1;
  }
  int result = input_open_stream(context.get(), options.address);
  if (result != 0) {
    *error = Failure(messages, address + ": cannot open", result);
    return 1;
  }
  result = input_choose_format(context.get());
  if (result != 0) {
    *error = Failure(messages, address + ": cannot play", result);
    const std::string tooShort = result == FW_ERROR_NO_FORMAT ? TooShortToProbe(address) : "";
    if (!tooShort.empty()) *error = address + ": cannot play: " + tooShort;
    if (result == FW_ERROR_NO_FORMAT) *error += NotSeekable(address);
    return 1;
  }
  summary->format = context->iformat->name;
  result = input_read_header(context.get(), nullptr);
  if (result != 0) {
    *error = Failure(messages, address + ": cannot play as " + summary->format, result);
    return 1;
  }
  if (context->nb_streams == 0 || context->streams[0]->codec->codec_type != CODEC_TYPE_AUDIO) {
    *error = address + ": cannot play: no audio stream";
    return 1;
  }
  AVStream* stream = context->streams[0];
  AVCodecContext* codec = stream->codec;
  AVCodec* decoder = codec_find_decoder(codec->codec_id);
  if (decoder == nullptr) {
    *error = address + ": cannot play: no decoder for the stream's codec";
    return 1;
  }
  result = codec_open(codec, decoder);
  if (result != 0) {
    *error = Failure(messages, address + ": cannot open the decoder", result);
    return 1;
  }
  summary->channels = codec->channels;
  summary->sampleRate = codec->sample_rate;
  summary->bitsPerSample = codec->bits_per_sample > 0 ? codec->bits_per_sample : 16;
  summary->durationUs = stream->duration;
  int blockAlign = codec_pcm_block_align(codec);
  if (summary->channels <= 0 || summary->sampleRate <= 0 || blockAlign <= 0) {
    *error = address + ": cannot play: the stream has " + std::to_string(summary->channels) + " channels at " +
             std::to_string(summary->sampleRate) + " Hz";
    return 1;
  }

  SeekPlan plan;
  if (options.seek &&
      PlanSeek(context.get(), options.seekSeconds, summary->sampleRate, messages, &plan, error) != 0) {
    return 1;
  }
  summary->startBlock = plan.targetBlock;

  WavSink sink;
  bool writing = options.output != nullptr;
  if (writing) {
    std::string why;
    if (!sink.Open(options.output, options.force, &why)) {
      *error = why;
      return 1;
    }
    if (!sink.Start(summary->channels, summary->sampleRate, summary->bitsPerSample)) {
      *error = sink.Error();
      return 1;
    }
  }

  std::vector<uint8_t> output;
  int64_t skipBytes = plan.skipBlocks * blockAlign;
  for (;;) {
    AVPacket packet;
    result = input_read_packet(context.get(), &packet);
    if (result < 0) break;
    size_t capacity = size_t(packet.size) > CODEC_MAX_AUDIO_FRAME_SIZE ? size_t(packet.size)
                                                                       : CODEC_MAX_AUDIO_FRAME_SIZE;
    if (output.size() < capacity) output.resize(capacity);
    int produced = int(capacity);
    int consumed = codec_decode_audio(codec, output.data(), &produced, packet.data, packet.size);
    packet_release(&packet);
    if (consumed < 0) {
      *error = Failure(messages, address + ": decoding failed", consumed);
      return 1;
    }
    ++summary->packets;
    const int64_t dropped = produced < skipBytes ? produced : skipBytes;
    skipBytes -= dropped;
    summary->bytes += produced - dropped;
    if (writing && !sink.Write(output.data() + dropped, size_t(produced - dropped))) {
      *error = sink.Error();
      return 1;
    }
  }
  summary->lastPacketResult = result;
  summary->problems = messages.TakeWarnings();
  if (skipBytes > 0) {
    *error = address + ": cannot seek to " + Seconds(options.seekSeconds) + ": past the end";
    return 1;
  }
  summary->blocks = summary->bytes / blockAlign;
  if (writing && !sink.Finish(uint64_t(summary->bytes))) {
    *error = sink.Error();
    return 1;
  }
  return 0;
}

}  // namespace player
