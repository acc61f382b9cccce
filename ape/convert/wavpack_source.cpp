#include <wavpack/wavpack.h>

#include <cstdio>
#include <cstring>

#include "ape/convert/byte_input.h"
#include "ape/convert/pcm_source.h"
#include "ape/convert/tag_read.h"

namespace ape {
namespace {

// A WavPack file through its library. A file's APE tag (the same block an
// APE file ends in) is read by our own tag reader and copied as it is; on
// a stream, the tag is taken from the stream's last bytes once it ends.
class WavPackSource final : public PcmSource {
 public:
  explicit WavPackSource(std::unique_ptr<ByteInput> input) : input_(std::move(input)) { kind_ = InputKind::WavPack; }
  ~WavPackSource() override {
    if (context_ != nullptr) WavpackCloseFile(context_);
  }

  std::string Open() {
    if (input_->CanSeek()) {
      // The tag first, while the file is at its start.
      const int64_t size = input_->Size();
      const int64_t tail = std::min<int64_t>(size, static_cast<int64_t>(kTrailingTagBytes));
      std::vector<uint8_t> bytes(static_cast<size_t>(tail));
      if (!input_->Seek(size - tail, SEEK_SET) || input_->Read(bytes.data(), bytes.size()) != bytes.size() ||
          !input_->Seek(0, SEEK_SET)) {
        return "cannot read: " + (input_->Failed() ? input_->FailureReason() : std::string("short read"));
      }
      tags_ = ReadTrailingTag(std::move(bytes));
    } else {
      keepTail_ = true;
    }
    static WavpackStreamReader64 reader = {ReadBytes, nullptr, GetPos, SetPosAbs, SetPosRel,
                                           PushBack,  GetLength, CanSeek, nullptr,  nullptr};
    char error[128] = "";
    context_ = WavpackOpenFileInputEx64(&reader, this, nullptr, error, OPEN_STREAMING * !input_->CanSeek(), 0);
    if (context_ == nullptr) return std::string("not a WavPack file, or a damaged one (") + error + ")";
    const int mode = WavpackGetMode(context_);
    if ((WavpackGetQualifyMode(context_) & QMODE_DSD_AUDIO) != 0) {
      return "cannot become an APE file: DSD audio (APE files hold PCM only)";
    }
    isFloat_ = (mode & MODE_FLOAT) != 0;
    if ((mode & MODE_LOSSLESS) == 0) lossy_ = true;
    format_.sampleRate = static_cast<int32_t>(WavpackGetSampleRate(context_));
    format_.channels = WavpackGetNumChannels(context_);
    format_.bitsPerSample = WavpackGetBytesPerSample(context_) * 8;
    const int64_t samples = WavpackGetNumSamples64(context_);
    totalBlocks_ = samples >= 0 ? samples : -1;
    return "";
  }

  bool IsFloat() const { return isFloat_; }
  bool IsLossy() const { return lossy_; }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    const int32_t channels = format_.channels;
    const int32_t bytes = format_.bitsPerSample / 8;
    int64_t done = 0;
    while (done < blocks) {
      const auto step = static_cast<uint32_t>(std::min<int64_t>(blocks - done, 4096));
      samples_.resize(static_cast<size_t>(step) * static_cast<size_t>(channels));
      const uint32_t got = WavpackUnpackSamples(context_, samples_.data(), step);
      if (WavpackGetNumErrors(context_) > 0) {
        error_ = "damaged: a block failed its check after " + std::to_string(read_ + done) + " samples";
        return -1;
      }
      if (got == 0) break;
      for (size_t i = 0; i < static_cast<size_t>(got) * static_cast<size_t>(channels); ++i) {
        const int32_t v = samples_[i];
        if (bytes == 1) {
          *out++ = static_cast<uint8_t>(v + 128);
        } else {
          *out++ = static_cast<uint8_t>(v);
          *out++ = static_cast<uint8_t>(v >> 8);
          if (bytes == 3) *out++ = static_cast<uint8_t>(v >> 16);
        }
      }
      done += got;
    }
    read_ += done;
    if (input_->Failed()) {
      error_ = "cannot read: " + input_->FailureReason();
      return -1;
    }
    if (done == 0) {
      if (totalBlocks_ >= 0 && read_ < totalBlocks_) {
        error_ = "truncated: the file ends after " + std::to_string(read_) + " of its " +
                 std::to_string(totalBlocks_) + " samples";
        return -1;
      }
      if (keepTail_) {
        // The rest of the stream, then the tag at its end.
        uint8_t chunk[65536];
        while (ReadBytes(this, chunk, sizeof chunk) > 0) {
        }
        keepTail_ = false;
        tags_ = ReadTrailingTag(std::move(tail_));
      }
    }
    return done;
  }

 private:
  static WavPackSource* Self(void* id) { return static_cast<WavPackSource*>(id); }
  static int32_t ReadBytes(void* id, void* data, int32_t count) {
    WavPackSource* self = Self(id);
    auto* out = static_cast<uint8_t*>(data);
    int32_t done = 0;
    if (count > 0 && self->pushedBack_ >= 0) {
      *out++ = static_cast<uint8_t>(self->pushedBack_);
      self->pushedBack_ = -1;
      done = 1;
    }
    if (count > done) {
      const size_t got = self->input_->Read(out, static_cast<size_t>(count - done));
      if (self->keepTail_) self->KeepTail(out, got);
      done += static_cast<int32_t>(got);
    }
    return done;
  }
  static int64_t GetPos(void* id) { return Self(id)->input_->Tell() - (Self(id)->pushedBack_ >= 0 ? 1 : 0); }
  static int SetPosAbs(void* id, int64_t pos) {
    Self(id)->pushedBack_ = -1;
    return Self(id)->input_->Seek(pos, SEEK_SET) ? 0 : -1;
  }
  static int SetPosRel(void* id, int64_t delta, int mode) {
    WavPackSource* self = Self(id);
    if (mode == SEEK_CUR && self->pushedBack_ >= 0) --delta;
    self->pushedBack_ = -1;
    return self->input_->Seek(delta, mode) ? 0 : -1;
  }
  static int PushBack(void* id, int c) {
    Self(id)->pushedBack_ = c;
    return c;
  }
  static int64_t GetLength(void* id) { return Self(id)->input_->Size(); }
  static int CanSeek(void* id) { return Self(id)->input_->CanSeek() ? 1 : 0; }

  // The last bytes of a stream, where its tag is.
  void KeepTail(const uint8_t* data, size_t n) {
    tail_.insert(tail_.end(), data, data + n);
    if (tail_.size() > 2 * kTrailingTagBytes) tail_.erase(tail_.begin(), tail_.end() - kTrailingTagBytes);
  }

  std::unique_ptr<ByteInput> input_;
  WavpackContext* context_ = nullptr;
  bool isFloat_ = false;
  bool lossy_ = false;
  bool keepTail_ = false;
  int pushedBack_ = -1;
  int64_t read_ = 0;
  std::vector<int32_t> samples_;
  std::vector<uint8_t> tail_;
};
}  // namespace

std::unique_ptr<PcmSource> OpenWavPackSource(std::unique_ptr<ByteInput> input, std::string* error) {
  const std::string name = input->Name();
  auto source = std::make_unique<WavPackSource>(std::move(input));
  const std::string reason = source->Open();
  if (!reason.empty()) {
    *error = name + ": " + reason;
    return nullptr;
  }
  if (source->IsFloat()) {
    *error = name + ": cannot become an APE file: floating-point samples (APE files hold integer PCM only)";
    return nullptr;
  }
  if (source->IsLossy()) {
    *error = name + ": cannot become an APE file: lossy WavPack audio (hybrid mode without its correction file)";
    return nullptr;
  }
  return source;
}

}  // namespace ape
