// The public C API over arbitrary bytes: the header's length from every
// prefix, the decoder as a stream read in order (in pieces of a size the
// input chooses) and over seekable callbacks, with forward seeks, the
// file state and the trailer; the frame decoder on every frame's span.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ape/ape.h"

namespace {

// Decoding a few bytes of silence can rightly give millions of blocks:
// each pass stops after this many.
constexpr uint64_t kBlocksPerPass = uint64_t{1} << 15;

struct Source {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
  size_t piece;
};

int64_t Read(void* user, void* buffer, size_t size) {
  auto* s = static_cast<Source*>(user);
  const size_t n = std::min({size, s->piece, s->size - std::min(s->position, s->size)});
  if (n > 0) std::memcpy(buffer, s->data + s->position, n);
  s->position += n;
  return static_cast<int64_t>(n);
}
int Seek(void* user, int64_t offset, int whence) {
  auto* s = static_cast<Source*>(user);
  const int64_t base = whence == APE_SEEK_CUR ? static_cast<int64_t>(s->position)
                       : whence == APE_SEEK_END ? static_cast<int64_t>(s->size)
                                                : 0;
  if (base + offset < 0) return -1;
  s->position = static_cast<size_t>(base + offset);
  return 0;
}
int64_t Tell(void* user) { return static_cast<int64_t>(static_cast<Source*>(user)->position); }
int64_t Size(void* user) { return static_cast<int64_t>(static_cast<Source*>(user)->size); }

void Drain(ape_decoder* decoder, bool stream) {
  ape_stream_info info;
  if (ape_decoder_get_info(decoder, &info) != APE_OK || info.block_align == 0 || info.block_align > 64) return;
  std::vector<uint8_t> pcm(4096 * info.block_align);
  uint64_t total = 0;
  while (total < kBlocksPerPass) {
    const int64_t got = ape_decoder_read(decoder, pcm.data(), 4096);
    if (got > 4096) __builtin_trap();  // more than was asked for
    if (got <= 0) break;
    total += static_cast<uint64_t>(got);
  }
  ape_frame_failure failure;
  while (ape_decoder_next_failure(decoder, &failure) == 1) {
    if (failure.text == nullptr || failure.blocks > info.blocks_per_frame) __builtin_trap();
  }
  // Forward (and, when it can, backward) to a few places.
  for (uint64_t at : {info.total_blocks / 2, info.total_blocks - std::min<uint64_t>(info.total_blocks, 7),
                      info.total_blocks}) {
    if (ape_decoder_seek(decoder, at) == APE_OK) ape_decoder_read(decoder, pcm.data(), 100);
  }
  if (!stream) ape_decoder_seek(decoder, 0);
  ape_file_state state;
  ape_decoder_get_file_state(decoder, &state);
  std::vector<uint8_t> bytes(static_cast<size_t>(std::min<int64_t>(ape_decoder_wav_header(decoder, nullptr, 0), 1 << 20)));
  ape_decoder_wav_header(decoder, bytes.data(), bytes.size());
  const int64_t trailer = ape_decoder_wav_trailer(decoder, nullptr, 0);
  if (trailer > 0 && trailer < (1 << 20)) {
    bytes.resize(static_cast<size_t>(trailer));
    ape_decoder_wav_trailer(decoder, bytes.data(), bytes.size());
  }
  const ape_tag* tag = ape_decoder_tag(decoder);
  for (size_t i = 0; i < ape_tag_count(tag); ++i) {
    ape_tag_item item;
    if (ape_tag_get(tag, i, &item) != APE_OK || item.name == nullptr) __builtin_trap();
  }
}

void Frames(const uint8_t* data, size_t size) {
  uint64_t header = 0;
  for (size_t prefix = 0; prefix <= std::min<size_t>(size, 64); ++prefix) ape_header_size(data, prefix, &header);
  if (ape_header_size(data, size, &header) != APE_OK) return;
  ape_frame_decoder* decoder = ape_frame_decoder_new(data, static_cast<size_t>(header), size, 0, nullptr);
  if (decoder == nullptr) return;
  ape_stream_info info;
  ape_frame_decoder_get_info(decoder, &info);
  uint64_t total = 0;
  for (uint32_t frame = 0; frame < info.total_frames && total < kBlocksPerPass; ++frame) {
    uint64_t offset = 0, span = 0;
    if (ape_frame_decoder_frame_span(decoder, frame, &offset, &span) != APE_OK || offset > size) continue;
    if (span == 0 || offset + span > size) span = size - offset;
    const uint32_t blocks = ape_frame_decoder_frame_blocks(decoder, frame);
    if (static_cast<uint64_t>(blocks) * info.block_align > (uint64_t{1} << 24)) continue;
    std::vector<uint8_t> pcm(static_cast<size_t>(blocks) * info.block_align + 1);
    const int64_t got = ape_frame_decoder_decode(decoder, frame, data + offset, static_cast<size_t>(span), pcm.data(), nullptr);
    if (got > static_cast<int64_t>(blocks)) __builtin_trap();
    total += blocks;
  }
  ape_frame_decoder_free(decoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Frames(data, size);
  // The first byte picks the piece size of the stream's reads.
  Source stream{data, size, 0, size > 0 ? size_t{1} + data[0] * 37u : 1};
  const ape_io streamIo{Read, nullptr, nullptr, nullptr};
  if (ape_decoder* decoder = ape_decoder_open_io(&streamIo, &stream, 0, nullptr)) {
    Drain(decoder, true);
    ape_decoder_close(decoder);
  }
  Source seekable{data, size, 0, SIZE_MAX};
  const ape_io seekableIo{Read, Seek, Tell, Size};
  if (ape_decoder* decoder = ape_decoder_open_io(&seekableIo, &seekable, APE_OPEN_STRICT, nullptr)) {
    Drain(decoder, false);
    ape_decoder_close(decoder);
  }
  return 0;
}
