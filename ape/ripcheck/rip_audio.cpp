/*
 * Opens one audio file of a rip as CD audio and streams its frames to a callback. The head bytes
 * decide between the APE decoder and the conversion readers; the source is then judged by format
 * and length before a frame is read. That still-unread source passes into the returned object,
 * where the first Stream uses it up and later ones open the path again. A pass succeeds when it
 * delivers as many frames as the source announced at opening.
 */
#include "ape/ripcheck/rip_audio.h"

#include "ape/codec/job_result.h"
#include "ape/convert/ape_pcm_source.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/input_kind.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {

constexpr int64_t kReadFrames = 16384;

// The file's PCM: APE files through the library's decoder, other formats
// through the conversion readers.
std::unique_ptr<PcmSource> OpenSource(const std::string& path, bool ape, int32_t threads, std::string* error) {
  if (ape) return ApePcmSource::Open(path, threads, error);
  return OpenPcmSource(path.c_str(), SourceOptions{}, error);
}

// A file of the rip, read once per pass (the source opened to judge it
// serves the first).
class SourceAudioFile final : public RipAudioFile {
 public:
  SourceAudioFile(const std::string& path, bool ape, int32_t threads, std::unique_ptr<PcmSource> source)
      : ape_(ape), threads_(threads), source_(std::move(source)) {
    path_ = path;
    frames_ = source_->TotalBlocks();
  }

  bool Stream(const Take& take, std::string* error, std::vector<std::string>* damage) override {
    // The move leaves the member null, so a later call opens the path afresh and starts at frame
    // 0, even after a pass that broke off midway.
    std::unique_ptr<PcmSource> source = std::move(source_);
    if (source == nullptr && (source = OpenSource(path_, ape_, threads_, error)) == nullptr) return false;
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
    // Damage of an APE file, told as the decoding jobs tell it.
    if (ape_) {
      // The cast holds because ape_ is the same flag that made OpenSource use ApePcmSource::Open.
      // This comes before the length check, so damage is told even when the count then fails the
      // pass.
      for (const std::string& problem : DescribeProblems(static_cast<ApePcmSource&>(*source).Damage()))
        damage->push_back(path_ + ": " + problem);
    }
    // The layout is built from frames_ before a pass, so a stream that is shorter or longer fails
    // here, after its frames have already gone to take.
    if (delivered == frames_) return true;
    *error = path_ + ": holds " + std::to_string(delivered) + " frames of audio, its header " + std::to_string(frames_);
    return false;
  }

 private:
  bool ape_;
  int32_t threads_;
  std::unique_ptr<PcmSource> source_;  // open for the first pass
};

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
  const bool ape = SniffInput(probe->Head().data(), probe->Head().size()) == InputKind::Ape;
  probe.reset();
  std::unique_ptr<PcmSource> source = OpenSource(path, ape, threads, error);
  if (source == nullptr) return nullptr;
  const PcmFormat& format = source->Format();
  const std::string why = WhyNotCdAudio(format.channels, format.bitsPerSample, format.sampleRate);
  if (!why.empty()) {
    *error = path + ": " + why;
    return nullptr;
  }
  // Negative means the length is unknown. Zero passes, and OpenRipDisc refuses it for files given
  // one per track.
  if (source->TotalBlocks() < 0) {
    *error = path + ": does not say how long its audio is, which the checksums need before it is read";
    return nullptr;
  }
  return std::make_unique<SourceAudioFile>(path, ape, threads, std::move(source));
}

}  // namespace ape
