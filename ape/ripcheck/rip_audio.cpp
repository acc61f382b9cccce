#include "ape/ripcheck/rip_audio.h"

#include "ape/codec/ape_decode.h"
#include "ape/codec/input_source.h"
#include "ape/container/ape_info.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/wav_stream_splitter.h"

namespace ape {
namespace {

constexpr int64_t kReadFrames = 16384;

bool CheckFrames(const std::string& path, int64_t announced, int64_t delivered, std::string* error) {
  if (delivered == announced) return true;
  *error = path + ": holds " + std::to_string(delivered) + " frames of audio, its header " + std::to_string(announced);
  return false;
}

// Decodes through the APE decoding job, whose output is the WAV file.
class ApeAudioFile final : public RipAudioFile {
 public:
  ApeAudioFile(const std::string& path, int64_t frames, int32_t threads) : threads_(threads) {
    path_ = path;
    frames_ = frames;
  }

  bool Stream(const Take& take, std::string* error, std::vector<std::string>* damage) override {
    class Sink final : public DecodeSink {
     public:
      explicit Sink(const Take& take) {
        splitter_.onFormat = [](const WaveFormatEx&, int64_t) { return true; };
        splitter_.onSamples = [this, &take](const uint8_t* data, size_t bytes) {
          // Runs may end inside a frame: the rest waits for the next run.
          while (bytes > 0) {
            if (partial_ > 0 || bytes < 4) {
              const size_t n = std::min<size_t>(4 - partial_, bytes);
              std::copy_n(data, n, frame_ + partial_);
              partial_ += n;
              data += n;
              bytes -= n;
              if (partial_ == 4) {
                take(frame_, 1);
                ++frames_;
                partial_ = 0;
              }
              continue;
            }
            const size_t whole = bytes / 4;
            take(data, static_cast<int64_t>(whole));
            frames_ += static_cast<int64_t>(whole);
            data += whole * 4;
            bytes -= whole * 4;
          }
          return true;
        };
      }
      bool Write(const void* data, size_t bytes) override { return splitter_.Write(data, bytes); }
      bool Commit() override { return splitter_.Finish(); }
      std::string Failure() const override { return splitter_.Error(); }
      int64_t frames_ = 0;

     private:
      WavStreamSplitter splitter_;
      uint8_t frame_[4] = {};
      size_t partial_ = 0;
    };
    Sink sink(take);
    const JobResult result = DecodeApeToSink(path_.c_str(), &sink, nullptr, threads_);
    if (result.status == kJobError) {
      *error = result.message;
      return false;
    }
    if (result.status == kJobFramesFailed) {
      for (const std::string& problem : DescribeProblems(result)) damage->push_back(path_ + ": " + problem);
    }
    return CheckFrames(path_, frames_, sink.frames_, error);
  }

 private:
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
  std::unique_ptr<InputSource> input = InputSource::Open(path, error);
  if (input == nullptr) return nullptr;
  std::unique_ptr<FileIo> io = input->NewReader(error);
  if (io == nullptr) return nullptr;
  int32_t code = 0;
  ApeInfo info(&code, io.get());
  if (code != 0) {
    *error = path + ": not a readable APE file";
    return nullptr;
  }
  const std::string why = WhyNotCdAudio(static_cast<int32_t>(info.GetInfo(InfoId::Channels)),
                                        static_cast<int32_t>(info.GetInfo(InfoId::BitsPerSample)),
                                        static_cast<int32_t>(info.GetInfo(InfoId::SampleRate)));
  if (!why.empty()) {
    *error = path + ": " + why;
    return nullptr;
  }
  return std::make_unique<ApeAudioFile>(path, static_cast<int64_t>(info.GetInfo(InfoId::TotalBlocks)), threads);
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
