#include "ape/ripcheck/rip_audio.h"

#include "ape/ape.h"
#include "ape/codec/console.h"
#include "ape/codec/job_result.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {

constexpr int64_t kReadFrames = 16384;

bool CheckFrames(const std::string& path, int64_t announced, int64_t delivered, std::string* error) {
  if (delivered == announced) return true;
  *error = path + ": holds " + std::to_string(delivered) + " frames of audio, its header " + std::to_string(announced);
  return false;
}

struct CloseDecoder {
  void operator()(ape_decoder* decoder) const { ape_decoder_close(decoder); }
};
using Decoder = std::unique_ptr<ape_decoder, CloseDecoder>;

// The library's reason for the last failure, naming the file.
std::string Failure(const std::string& path, int code) {
  const std::string detail = ape_last_error_detail();
  return !detail.empty() ? detail : path + ": " + ape_strerror(code);
}

Decoder OpenDecoder(const std::string& path, ape_stream_info* info, std::string* error) {
  int code = APE_OK;
  Decoder decoder(ape_decoder_open_file(CommandLineTextToUtf8(path.c_str()).c_str(), APE_OPEN_NO_TAGS, &code));
  if (decoder && (code = ape_decoder_get_info(decoder.get(), info)) != APE_OK) decoder.reset();
  if (!decoder) *error = Failure(path, code);
  return decoder;
}

// Decodes through the library's public decoder.
class ApeAudioFile final : public RipAudioFile {
 public:
  ApeAudioFile(const std::string& path, Decoder decoder, const ape_stream_info& info, int32_t threads)
      : decoder_(std::move(decoder)), info_(info), threads_(threads) {
    path_ = path;
    frames_ = static_cast<int64_t>(info.total_blocks);
  }

  bool Stream(const Take& take, std::string* error, std::vector<std::string>* damage) override {
    Decoder decoder = std::move(decoder_);
    if (!decoder && !(decoder = OpenDecoder(path_, &info_, error))) return false;
    if (threads_ > 1) ape_decoder_set_threads(decoder.get(), static_cast<unsigned>(threads_));
    std::vector<uint8_t> pcm(static_cast<size_t>(kReadFrames) * 4);
    int64_t delivered = 0;
    for (;;) {
      const int64_t got = ape_decoder_read(decoder.get(), pcm.data(), static_cast<size_t>(kReadFrames));
      if (got < 0) {
        *error = Failure(path_, static_cast<int>(got));
        return false;
      }
      if (got == 0) break;
      take(pcm.data(), got);
      delivered += got;
    }
    // Damage, told as the decoding jobs tell it.
    JobResult result;
    result.sampleRate = static_cast<int32_t>(info_.sample_rate);
    result.blocksPerFrame = static_cast<int32_t>(info_.blocks_per_frame);
    result.totalBlocks = frames_;
    result.totalFrames = static_cast<int32_t>(info_.total_frames);
    result.endBlock = frames_;
    ape_frame_failure failure{};
    while (ape_decoder_next_failure(decoder.get(), &failure) == 1) {
      ++result.framesFailed;
      if (result.failedFrames.size() < 4096) result.failedFrames.push_back(static_cast<int32_t>(failure.frame));
    }
    ape_file_state state{};
    if (ape_decoder_get_file_state(decoder.get(), &state) == APE_OK && state.truncated) {
      result.missingBytes = static_cast<int64_t>(state.missing_bytes);
      result.firstLostFrame =
          state.first_lost_frame < info_.total_frames ? static_cast<int32_t>(state.first_lost_frame) : -1;
    }
    for (const std::string& problem : DescribeProblems(result)) damage->push_back(path_ + ": " + problem);
    return CheckFrames(path_, frames_, delivered, error);
  }

 private:
  Decoder decoder_;  // open for the first pass
  ape_stream_info info_;
  int32_t threads_;
};

// Any other format, through the conversion library's readers.
class ConvertedAudioFile final : public RipAudioFile {
 public:
  ConvertedAudioFile(const std::string& path, std::unique_ptr<PcmSource> source) : source_(std::move(source)) {
    path_ = path;
    frames_ = source_->TotalBlocks();
  }

  bool Stream(const Take& take, std::string* error, std::vector<std::string>*) override {
    if (source_ == nullptr) {
      source_ = OpenPcmSource(path_.c_str(), SourceOptions{}, error);
      if (source_ == nullptr) return false;
    }
    std::unique_ptr<PcmSource> source = std::move(source_);
    std::vector<uint8_t> buffer(static_cast<size_t>(kReadFrames) * 4);
    int64_t delivered = 0;
    for (;;) {
      const int64_t got = source->Read(buffer.data(), kReadFrames);
      if (got < 0) {
        *error = source->Error();
        return false;
      }
      if (got == 0) break;
      take(buffer.data(), got);
      delivered += got;
    }
    return CheckFrames(path_, frames_, delivered, error);
  }

 private:
  std::unique_ptr<PcmSource> source_;  // open for the first pass
};

std::unique_ptr<RipAudioFile> OpenApe(const std::string& path, int32_t threads, std::string* error) {
  ape_stream_info info{};
  Decoder decoder = OpenDecoder(path, &info, error);
  if (!decoder) return nullptr;
  const std::string why = WhyNotCdAudio(static_cast<int32_t>(info.channels), static_cast<int32_t>(info.bits_per_sample),
                                        static_cast<int32_t>(info.sample_rate));
  if (!why.empty()) {
    *error = path + ": " + why;
    return nullptr;
  }
  return std::make_unique<ApeAudioFile>(path, std::move(decoder), info, threads);
}

}  // namespace

std::string WhyNotCdAudio(int32_t channels, int32_t bitsPerSample, int32_t sampleRate) {
  if (channels == 2 && bitsPerSample == 16 && sampleRate == 44100) return "";
  return std::to_string(bitsPerSample) + "-bit " + (channels == 1 ? std::string("mono") : std::to_string(channels) + "-channel") +
         " audio at " + std::to_string(sampleRate) + " Hz; the checksums are of CD audio (16-bit stereo, 44100 Hz)";
}

std::unique_ptr<RipAudioFile> RipAudioFile::Open(const std::string& path, int32_t threads, std::string* error) {
  if (path == "-") {
    *error = "standard input cannot be checked: the checksums need the audio's length before it is read";
    return nullptr;
  }
  std::unique_ptr<ByteInput> probe = ByteInput::Open(path.c_str(), error);
  if (probe == nullptr) return nullptr;
  const InputKind kind = SniffInput(probe->Head().data(), probe->Head().size());
  probe.reset();
  if (kind == InputKind::Ape) return OpenApe(path, threads, error);
  std::unique_ptr<PcmSource> source = OpenPcmSource(path.c_str(), SourceOptions{}, error);
  if (source == nullptr) return nullptr;
  const PcmFormat& format = source->Format();
  const std::string why = WhyNotCdAudio(format.channels, format.bitsPerSample, format.sampleRate);
  if (!why.empty()) {
    *error = path + ": " + why;
    return nullptr;
  }
  if (source->TotalBlocks() < 0) {
    *error = path + ": does not say how long its audio is, which the checksums need before it is read";
    return nullptr;
  }
  return std::make_unique<ConvertedAudioFile>(path, std::move(source));
}

}  // namespace ape
