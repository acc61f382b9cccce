/*
 * Cuts a WAV byte stream into its format and its samples without seeking. Write gathers bytes in
 * head_ until the header parses, reports the format, then sends what is left and all later input
 * through Samples. Both callbacks must be set before the first Write.
 */
#include "ape/convert/wav_stream_splitter.h"

#include <algorithm>
#include <cstring>

#include "ape/codec/wav_reader.h"

namespace ape {

bool WavStreamSplitter::Samples(const uint8_t* data, size_t bytes) {
  // A negative remaining_ means no limit. With 10 bytes left, a run of 16 passes on 10.
  if (remaining_ >= 0) bytes = static_cast<size_t>(std::min<int64_t>(remaining_, static_cast<int64_t>(bytes)));
  if (bytes == 0) return true;
  if (remaining_ >= 0) remaining_ -= static_cast<int64_t>(bytes);
  return onSamples(data, bytes);
}

bool WavStreamSplitter::Write(const void* data, size_t bytes) {
  const auto* in = static_cast<const uint8_t*>(data);
  if (parsed_) return Samples(in, bytes);
  head_.insert(head_.end(), in, in + bytes);
  // The header is read again from the start as more bytes arrive; a read
  // past what has arrived only means it is not complete yet.
  size_t at = 0;
  bool short_ = false;
  WavStream wav;
  const std::string error = ReadWavHeader(
      [this, &at, &short_](void* out, size_t n) {
        const size_t give = std::min(n, head_.size() - at);
        std::memcpy(out, head_.data() + at, give);
        at += give;
        if (give < n) short_ = true;
        return give;
      },
      &wav);
  if (!error.empty()) {
    // Only a read that ran short, within the size limit, is worth waiting on; other errors are
    // final.
    if (short_ && head_.size() <= kMaxWavHeaderBytes) return true;
    error_ = error;
    return false;
  }
  parsed_ = true;
  remaining_ = wav.dataBytes;
  if (!onFormat(wav.format, wav.dataBytes)) return false;
  // Copied out first, because head_ is released before Samples runs.
  std::vector<uint8_t> rest(head_.begin() + static_cast<std::ptrdiff_t>(wav.header.size()), head_.end());
  head_.clear();
  head_.shrink_to_fit();
  return Samples(rest.data(), rest.size());
}

bool WavStreamSplitter::Finish() {
  if (!parsed_) {
    error_ = "the decoded WAV header is incomplete";
    return false;
  }
  return true;
}

}  // namespace ape
