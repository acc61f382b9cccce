/*
 * Turns a WavPack file or stream into little-endian integer PCM and gathers its tag. Open must
 * succeed before Seek or Read, since it creates the library context they use. The library pulls
 * its bytes back through the static callbacks, which reach the ByteInput by way of a Stream. On a
 * seekable input tags_ is filled in Open; on a stream it is filled only when Read finds the end.
 * OpenWavPackSource turns away float and lossy audio.
 */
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
    // The context reads through input_ and correction_, so it is closed here, before the members
    // are destroyed.
    if (context_ != nullptr) WavpackCloseFile(context_);
  }

  std::string Open() {
    if (input_->CanSeek()) {
      // The tag first, while the file is at its start.
      const int64_t size = input_->Size();
      // A file shorter than the limit is read whole: at 1000 bytes, tail is 1000 and the seek goes
      // to 0.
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
    // The empty slots are writing, truncating and closing; the inputs stay owned by this object's
    // unique_ptrs.
    static WavpackStreamReader64 reader = {ReadBytes, nullptr, GetPos, SetPosAbs, SetPosRel,
                                           PushBack,  GetLength, CanSeek, nullptr,  nullptr};
    main_ = {input_.get(), this, -1};
    // A hybrid file's correction file beside it makes it lossless again.
    const std::string& name = input_->Name();
    int flags = input_->CanSeek() ? 0 : OPEN_STREAMING;
    if (input_->CanSeek() && name.size() > 3 && name.compare(name.size() - 3, 3, ".wv") == 0) {
      std::string ignored;
      // song.wv looks for song.wvc; when there is none, OPEN_WVC stays unset and a hybrid file is
      // later refused as lossy.
      const std::string wvcName = name + "c";
      if (FILE* probe = std::fopen(wvcName.c_str(), "rb")) {
        std::fclose(probe);
        correction_ = ByteInput::Open(wvcName.c_str(), &ignored);
      }
      if (correction_ != nullptr && correction_->CanSeek()) {
        wvc_ = {correction_.get(), nullptr, -1};
        flags |= OPEN_WVC;
      }
    }
    char error[128] = "";
    context_ = WavpackOpenFileInputEx64(&reader, &main_, (flags & OPEN_WVC) != 0 ? &wvc_ : nullptr, error, flags, 0);
    if (context_ == nullptr) return std::string("not a WavPack file, or a damaged one (") + error + ")";
    const int mode = WavpackGetMode(context_);
    if ((WavpackGetQualifyMode(context_) & QMODE_DSD_AUDIO) != 0) {
      return "cannot become an APE file: DSD audio (APE files hold PCM only)";
    }
    isFloat_ = (mode & MODE_FLOAT) != 0;
    if ((mode & MODE_LOSSLESS) == 0) lossy_ = true;
    format_.sampleRate = static_cast<int32_t>(WavpackGetSampleRate(context_));
    format_.channels = WavpackGetNumChannels(context_);
    // Whole bytes, so 20-bit audio stored in 3 bytes counts as 24.
    format_.bitsPerSample = WavpackGetBytesPerSample(context_) * 8;
    const int64_t samples = WavpackGetNumSamples64(context_);
    // -1 means the length is unknown, which turns off the upper bound in Seek and the truncation
    // check in Read.
    totalBlocks_ = samples >= 0 ? samples : -1;
    return "";
  }

  bool IsFloat() const { return isFloat_; }
  bool IsLossy() const { return lossy_; }

  bool Seek(int64_t block) override {
    if (!input_->CanSeek() || block < 0 || (totalBlocks_ >= 0 && block > totalBlocks_)) return false;
    if (!WavpackSeekSample64(context_, block)) {
      // The library's context cannot be read on after a failed seek.
      error_ = "cannot seek to sample " + std::to_string(block);
      // Stays set for good, so each later Read returns -1.
      broken_ = true;
      return false;
    }
    read_ = block;
    return true;
  }

  // Returns fewer blocks than asked when the audio runs out; the next call then gets none and
  // decides whether that was the proper end or a truncated file.
  int64_t Read(uint8_t* out, int64_t blocks) override {
    if (broken_) return -1;
    const int32_t channels = format_.channels;
    const int32_t bytes = format_.bitsPerSample / 8;
    int64_t done = 0;
    while (done < blocks) {
      // At most 4096 blocks a turn, which bounds samples_: 10000 blocks take turns of 4096, 4096
      // and 1808.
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
        // 8-bit PCM in a WAV file is unsigned while the library gives signed values: -128 becomes
        // 0 and 127 becomes 255.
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
        // Draining goes through ReadBytes because that feeds KeepTail, and only while keepTail_ is
        // set, so the flag is cleared afterwards.
        while (ReadBytes(&main_, chunk, sizeof chunk) > 0) {
        }
        keepTail_ = false;
        tags_ = ReadTrailingTag(std::move(tail_));
      }
    }
    return done;
  }

 private:
  // One stream the library reads: the file, or its correction file.
  struct Stream {
    ByteInput* input = nullptr;
    WavPackSource* owner = nullptr;  // set on the main stream, whose tail is kept
    int pushedBack = -1;
  };
  static Stream* S(void* id) { return static_cast<Stream*>(id); }
  static int32_t ReadBytes(void* id, void* data, int32_t count) {
    Stream* s = S(id);
    auto* out = static_cast<uint8_t*>(data);
    int32_t done = 0;
    // A pushed-back byte comes first. It was already recorded in the tail when first read, so only
    // the newly read bytes go to KeepTail.
    if (count > 0 && s->pushedBack >= 0) {
      *out++ = static_cast<uint8_t>(s->pushedBack);
      s->pushedBack = -1;
      done = 1;
    }
    if (count > done) {
      const size_t got = s->input->Read(out, static_cast<size_t>(count - done));
      if (s->owner != nullptr && s->owner->keepTail_) s->owner->KeepTail(out, got);
      done += static_cast<int32_t>(got);
    }
    return done;
  }
  // The input is already one past a pushed-back byte: Tell() at 101 is position 100 to the
  // library.
  static int64_t GetPos(void* id) { return S(id)->input->Tell() - (S(id)->pushedBack >= 0 ? 1 : 0); }
  static int SetPosAbs(void* id, int64_t pos) {
    S(id)->pushedBack = -1;
    return S(id)->input->Seek(pos, SEEK_SET) ? 0 : -1;
  }
  static int SetPosRel(void* id, int64_t delta, int mode) {
    Stream* s = S(id);
    // The library counts from before the pushed-back byte: 10 on from its position 100, with the
    // input at 101, is a move of 9.
    if (mode == SEEK_CUR && s->pushedBack >= 0) --delta;
    s->pushedBack = -1;
    return s->input->Seek(delta, mode) ? 0 : -1;
  }
  static int PushBack(void* id, int c) {
    S(id)->pushedBack = c;
    return c;
  }
  static int64_t GetLength(void* id) { return S(id)->input->Size(); }
  static int CanSeek(void* id) { return S(id)->input->CanSeek() ? 1 : 0; }

  // The last bytes of a stream, where its tag is.
  void KeepTail(const uint8_t* data, size_t n) {
    tail_.insert(tail_.end(), data, data + n);
    // Trimming only past twice the limit means the costly move to the front happens about once per
    // kTrailingTagBytes of input, not at each read.
    if (tail_.size() > 2 * kTrailingTagBytes) tail_.erase(tail_.begin(), tail_.end() - kTrailingTagBytes);
  }

  std::unique_ptr<ByteInput> input_;
  std::unique_ptr<ByteInput> correction_;  // NAME.wvc beside a hybrid file
  Stream main_, wvc_;
  WavpackContext* context_ = nullptr;
  bool isFloat_ = false;
  bool lossy_ = false;
  bool keepTail_ = false;
  bool broken_ = false;  // a seek failed
  int64_t read_ = 0;
  std::vector<int32_t> samples_;
  std::vector<uint8_t> tail_;
};
}  // namespace

std::unique_ptr<PcmSource> OpenWavPackSource(std::unique_ptr<ByteInput> input, std::string* error) {
  // Copied now, as input is moved away before the messages need its name.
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
