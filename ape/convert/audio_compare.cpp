/*
 * Checks an APE file against its input in one of two ways. An input kept byte for byte is handed
 * to CompareApeFile; another is opened as a PcmSource and read in step with the decoder, whose WAV
 * stream the splitter cuts into a format and samples. A mismatch just clears a flag, so decoding
 * goes on and a decoding error is reported ahead of a difference.
 */
#include "ape/convert/audio_compare.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ape/codec/ape_decode.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/wav_stream_splitter.h"

namespace ape {
namespace {
// Compares decoded samples with those the source reads.
class CompareSink final : public DecodeSink {
 public:
  explicit CompareSink(PcmSource* source) : source_(source) {
    splitter_.onFormat = [this](const WaveFormatEx& format, int64_t) {
      const PcmFormat& f = source_->Format();
      same_ = static_cast<int32_t>(format.nSamplesPerSec) == f.sampleRate && format.nChannels == f.channels &&
              format.wBitsPerSample == f.bitsPerSample;
      return same_;
    };
    splitter_.onSamples = [this](const uint8_t* data, size_t bytes) { return Compare(data, bytes); };
  }
  // Once a difference is known, the splitter's refusal is turned into success. While everything
  // still agrees, its failure stands and stops the decoder.
  bool Write(const void* data, size_t bytes) override { return splitter_.Write(data, bytes) || !same_; }
  bool Commit() override {
    if (!splitter_.Finish()) same_ = false;
    // Nothing of the source may be left over.
    uint8_t probe[64];
    if (same_ && at_ == buffer_.size() && source_->Read(probe, 1) != 0) same_ = false;
    if (at_ != buffer_.size()) same_ = false;
    return true;
  }
  bool Same() const { return same_; }

 private:
  // The pieces need not line up with the source's reads. With 4-byte blocks the buffer holds 16384
  // bytes, so a piece of 20000 uses those up, refills, and compares the other 3616.
  bool Compare(const uint8_t* data, size_t bytes) {
    const auto align = static_cast<size_t>(source_->Format().BlockAlign());
    while (same_ && bytes > 0) {
      if (at_ == buffer_.size()) {
        buffer_.resize(4096 * align);
        const int64_t got = source_->Read(buffer_.data(), 4096);
        // A source that ends or fails before the decoded samples do counts as a difference.
        if (got <= 0) {
          same_ = false;
          break;
        }
        buffer_.resize(static_cast<size_t>(got) * align);
        at_ = 0;
      }
      const size_t n = std::min(bytes, buffer_.size() - at_);
      if (std::memcmp(data, buffer_.data() + at_, n) != 0) same_ = false;
      data += n;
      bytes -= n;
      at_ += n;
    }
    return true;
  }

  PcmSource* source_;
  WavStreamSplitter splitter_;
  std::vector<uint8_t> buffer_;
  size_t at_ = 0;
  bool same_ = true;
};
}  // namespace

JobResult CompareApeWithInput(const char* apeFile, const char* input, int32_t threads) {
  std::string error;
  std::unique_ptr<PcmSource> source = OpenPcmSource(input, SourceOptions{}, &error);
  if (source == nullptr) return JobError(error);
  if (KeptByteForByte(source->Kind())) {
    source.reset();
    return CompareApeFile(apeFile, input, threads);
  }
  CompareSink sink(source.get());
  JobResult result = DecodeApeToSink(apeFile, &sink, nullptr, threads);
  if (result.status == kJobOk && !sink.Same()) {
    result.status = kJobError;
    result.message = std::string(apeFile) + " does not decode to the samples of " + input;
  }
  return result;
}

}  // namespace ape
