#include <algorithm>
#include <limits>
#include <string>

#include "ape/codec/wav_reader.h"
#include "ape/convert/byte_input.h"
#include "ape/convert/pcm_source.h"

namespace ape {
namespace {
constexpr size_t kTrailingChunk = size_t{1} << 16;

// A WAV file (RIFF, RF64 or Wave64) through our own reader, so that the APE
// file restores it byte for byte: its header is stored as it is, and
// whatever follows the samples (a pad byte, later chunks, a last partial
// block) is kept as trailing bytes.
class WavSource final : public PcmSource {
 public:
  explicit WavSource(std::unique_ptr<ByteInput> input) : input_(std::move(input)) {}

  std::string Open() {
    WavStream wav;
    const std::string error =
        ReadWavHeader([this](void* data, size_t n) { return input_->Read(data, n); }, &wav);
    if (!error.empty()) return error;
    kind_ = wav.layout == WavLayout::Rf64 ? InputKind::Rf64
            : wav.layout == WavLayout::Wave64 ? InputKind::Wave64
                                              : InputKind::Wav;
    format_.sampleRate = static_cast<int32_t>(wav.format.nSamplesPerSec);
    format_.channels = wav.format.nChannels;
    format_.bitsPerSample = wav.format.wBitsPerSample;
    wavHeader_ = std::move(wav.header);
    // The samples: the data chunk's size unless the file ends first. A
    // stream's size is not known before its end, so the length its header
    // declares only bounds the samples (what follows them is kept as
    // trailing bytes) and is no promise: a stream that ends before it is
    // taken as a file cut short is, and its length stays unknown until then.
    remaining_ = wav.dataBytes;
    if (input_->Size() >= 0) {
      const int64_t rest = input_->Size() - static_cast<int64_t>(wavHeader_.size());
      // A file whose data chunk claims more whole samples than it holds is
      // cut short (a partial last block is kept as trailing bytes).
      const int64_t align = format_.BlockAlign();
      if (wav.dataBytes >= 0 && wav.dataBytes / align > std::max<int64_t>(rest, 0) / align) {
        return "truncated: the file ends after " + std::to_string(std::max<int64_t>(rest, 0) / align) + " of its " +
               std::to_string(wav.dataBytes / align) + " samples";
      }
      remaining_ = remaining_ < 0 ? rest : std::min(remaining_, rest);
      totalBlocks_ = remaining_ / format_.BlockAlign();
    }
    // Where a file can seek to (a stream's samples are only read in order).
    dataBytes_ = input_->Size() >= 0 ? remaining_ : -1;
    return "";
  }

  bool Seek(int64_t block) override {
    if (!input_->CanSeek() || dataBytes_ < 0 || block < 0 || block > totalBlocks_) return false;
    const int64_t offset = block * format_.BlockAlign();
    if (!input_->Seek(static_cast<int64_t>(wavHeader_.size()) + offset, SEEK_SET)) return false;
    remaining_ = dataBytes_ - offset;
    partial_.clear();
    return true;
  }

  int64_t Read(uint8_t* out, int64_t blocks) override {
    const int64_t align = format_.BlockAlign();
    int64_t want = blocks * align;
    if (remaining_ >= 0) want = std::min(want, remaining_ / align * align);
    if (want <= 0) return 0;
    const size_t got = input_->Read(out, static_cast<size_t>(want));
    if (input_->Failed()) {
      error_ = "cannot read: " + input_->FailureReason();
      return -1;
    }
    if (remaining_ >= 0) remaining_ -= static_cast<int64_t>(got);
    // A partial block at the end stays with the trailing bytes.
    const size_t whole = got / static_cast<size_t>(align) * static_cast<size_t>(align);
    if (whole < got) partial_.assign(out + whole, out + got);
    return static_cast<int64_t>(whole) / align;
  }

  std::vector<uint8_t> TrailingBytes() override {
    std::vector<uint8_t> trailing = std::move(partial_);
    for (;;) {
      const size_t at = trailing.size();
      if (at > static_cast<size_t>(std::numeric_limits<int32_t>::max()) - kTrailingChunk) {
        error_ = "too much data after the samples";
        return {};
      }
      trailing.resize(at + kTrailingChunk);
      const size_t got = input_->Read(trailing.data() + at, kTrailingChunk);
      trailing.resize(at + got);
      if (got < kTrailingChunk) break;
    }
    if (input_->Failed()) error_ = "cannot read: " + input_->FailureReason();
    return trailing;
  }

 private:
  std::unique_ptr<ByteInput> input_;
  int64_t remaining_ = -1;  // sample bytes still to come; -1: up to the end
  int64_t dataBytes_ = -1;  // all of them, as remaining_ at the start
  std::vector<uint8_t> partial_;
};
}  // namespace

std::unique_ptr<PcmSource> OpenWavSource(std::unique_ptr<ByteInput> input, std::string* error) {
  const std::string name = input->Name();
  auto source = std::make_unique<WavSource>(std::move(input));
  const std::string reason = source->Open();
  if (!reason.empty()) {
    *error = name + ": " + reason;
    return nullptr;
  }
  return source;
}

}  // namespace ape
