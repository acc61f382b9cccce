#include "ape/gain/ape_pcm.h"

#include <algorithm>

#include "ape/codec/ape_decode.h"
#include "ape/container/ape_info.h"
#include "ape/container/info_id.h"

namespace ape {
namespace {

// Takes the decoded WAV file's bytes and hands on those of its samples:
// the stored header before them and the data after them are dropped.
class PcmSink final : public DecodeSink {
 public:
  explicit PcmSink(const ApePcmConsumer& consumer) : consumer_(consumer) {}

  void Opened(ApeInfo* info) override {
    layout_.channels = static_cast<int32_t>(info->GetInfo(InfoId::Channels));
    layout_.sampleRate = static_cast<int32_t>(info->GetInfo(InfoId::SampleRate));
    layout_.bitsPerSample = static_cast<int32_t>(info->GetInfo(InfoId::BitsPerSample));
    skip_ = static_cast<int64_t>(info->GetInfo(InfoId::WavHeaderBytes));
    const auto blocks = static_cast<int64_t>(info->GetInfo(InfoId::TotalBlocks));
    pcmLeft_ = blocks * layout_.BlockAlign();
    begun_ = consumer_.begin(layout_, blocks, &error_);
  }

  bool Write(const void* data, size_t bytes) override {
    if (!begun_) return false;
    auto* at = static_cast<const uint8_t*>(data);
    const auto drop = static_cast<size_t>(std::min<int64_t>(skip_, static_cast<int64_t>(bytes)));
    skip_ -= static_cast<int64_t>(drop);
    at += drop;
    bytes -= drop;
    const auto take = static_cast<size_t>(std::min<int64_t>(pcmLeft_, static_cast<int64_t>(bytes)));
    if (take == 0) return true;
    pcmLeft_ -= static_cast<int64_t>(take);
    // Decoded runs hold whole blocks; a block split across two writes is
    // put together first.
    const auto align = static_cast<size_t>(layout_.BlockAlign());
    if (!partial_.empty()) {
      const size_t fill = std::min(align - partial_.size(), take);
      partial_.insert(partial_.end(), at, at + fill);
      at += fill;
      bytes = take - fill;
      if (partial_.size() == align) {
        if (!consumer_.add(partial_.data(), 1, &error_)) return false;
        partial_.clear();
      }
    } else {
      bytes = take;
    }
    const size_t whole = bytes / align;
    if (whole > 0 && !consumer_.add(at, whole, &error_)) return false;
    partial_.assign(at + whole * align, at + bytes);
    return true;
  }

  bool Commit() override { return true; }
  std::string Failure() const override { return error_; }

 private:
  const ApePcmConsumer& consumer_;
  PcmLayout layout_;
  int64_t skip_ = 0;
  int64_t pcmLeft_ = 0;
  bool begun_ = false;
  std::string error_;
  std::vector<uint8_t> partial_;
};

}  // namespace

JobResult DecodeApePcm(const std::string& path, int32_t threads, const ApePcmConsumer& consumer) {
  PcmSink sink(consumer);
  JobResult result = DecodeApeToSink(path.c_str(), &sink, nullptr, threads);
  result.wroteAudio = false;
  return result;
}

}  // namespace ape
