/*
 * Makes the inputs for the API tests and collects what a decoder returns. MemorySource serves
 * bytes from memory through ape_io callbacks. MakeCurrentFile encodes a file and reads it back,
 * and MakeLegacyFile takes one from the legacy builder; both return the bytes with the expected
 * PCM and the frame offsets. DamageFrame relies on those offsets to hit a chosen frame, and
 * ReadAll drains a decoder so its output can be compared with the PCM.
 */
#include "tests/api/api_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "legacy_file_writer.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {
namespace {
int64_t Read(void* user, void* buffer, size_t size) {
  auto* source = static_cast<MemorySource*>(user);
  if (source->failReads) return -1;
  // The smallest of the request, the piece limit and the bytes left: 100 asked with a piece of 7
  // gives at most 7. The inner min turns a position past the end into 0 bytes left, where a plain
  // subtraction would wrap.
  const size_t n = std::min({size, source->piece, source->bytes.size() - std::min(source->position, source->bytes.size())});
  if (n > 0) std::memcpy(buffer, source->bytes.data() + source->position, n);
  source->position += n;
  return static_cast<int64_t>(n);
}
// A target before the start is refused and leaves the position alone. One past the end is
// accepted, and the next Read then returns 0.
int Seek(void* user, int64_t offset, int whence) {
  auto* source = static_cast<MemorySource*>(user);
  const int64_t base = whence == APE_SEEK_CUR ? static_cast<int64_t>(source->position)
                       : whence == APE_SEEK_END ? static_cast<int64_t>(source->bytes.size())
                                                : 0;
  if (base + offset < 0) return -1;
  source->position = static_cast<size_t>(base + offset);
  return 0;
}
int64_t Tell(void* user) { return static_cast<int64_t>(static_cast<MemorySource*>(user)->position); }
int64_t Size(void* user) { return static_cast<int64_t>(static_cast<MemorySource*>(user)->bytes.size()); }

// The top byte is widened before the shift, since a value of 128 or more would reach the sign bit
// of an int.
uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

}  // namespace

// Each item is its value size, flags, name, a zero byte and the value. The same 32-byte record,
// apart from its flags, stands before and after the items.
std::vector<uint8_t> ApeTagBytes(const std::vector<TagItem>& items) {
  auto put32 = [](std::vector<uint8_t>* v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v->push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  std::vector<uint8_t> body;
  for (const TagItem& item : items) {
    put32(&body, static_cast<uint32_t>(item.value.size()));
    put32(&body, item.flags);
    body.insert(body.end(), item.name.begin(), item.name.end());
    body.push_back(0);
    body.insert(body.end(), item.value.begin(), item.value.end());
  }
  auto record = [&](uint32_t flags) {
    std::vector<uint8_t> r = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
    put32(&r, 2000);
    // The size covers the items and the footer, not the header. Title with "A tune" takes 4 + 4 +
    // 5 + 1 + 6 = 20 bytes, so 52 is stored and the whole tag is 84 bytes.
    put32(&r, static_cast<uint32_t>(body.size() + 32));
    put32(&r, static_cast<uint32_t>(items.size()));
    put32(&r, flags);
    r.resize(32, 0);
    return r;
  };
  std::vector<uint8_t> tag = record(0xA0000000u);
  tag.insert(tag.end(), body.begin(), body.end());
  const std::vector<uint8_t> footer = record(0x80000000u);
  tag.insert(tag.end(), footer.begin(), footer.end());
  return tag;
}

// Texts are copied without cutting: a title over 30 bytes would run into the artist at offset 33.
std::vector<uint8_t> Id3v1Bytes(const std::string& title, const std::string& artist, int track, int genre) {
  std::vector<uint8_t> tag(128, 0);
  tag[0] = 'T';
  tag[1] = 'A';
  tag[2] = 'G';
  std::copy(title.begin(), title.end(), tag.begin() + 3);
  std::copy(artist.begin(), artist.end(), tag.begin() + 33);
  tag[126] = static_cast<uint8_t>(track);
  tag[127] = static_cast<uint8_t>(genre);
  return tag;
}

ape_io MemorySource::Seekable() { return ape_io{Read, Seek, Tell, Size}; }
// With only a read callback, the decoder has to take the bytes in order.
ape_io MemorySource::Stream() { return ape_io{Read, nullptr, nullptr, nullptr}; }

MadeFile MakeCurrentFile(int32_t bits, int32_t channels, int32_t blocks, int32_t blocksPerFrame, bool withTag) {
  MadeFile made;
  made.pcm = MakePcm(Signal::Music, bits, channels, blocks);
  made.blockAlign = bits / 8 * channels;
  made.blocksPerFrame = blocksPerFrame;
  // Rounded up so that a short last frame counts: 10 blocks at 4 per frame make 3 frames.
  made.frames = (blocks + blocksPerFrame - 1) / blocksPerFrame;
  // A plain fmt chunk with a cbSize field: 46 bytes, not the canonical 44.
  const uint32_t rate = 44100, data = static_cast<uint32_t>(made.pcm.size());
  const uint32_t align = static_cast<uint32_t>(made.blockAlign);
  std::vector<uint8_t>& h = made.wavHeader;
  auto put = [&h](uint32_t x, int n) {
    for (int i = 0; i < n; ++i) h.push_back(static_cast<uint8_t>(x >> (8 * i)));
  };
  h = {'R', 'I', 'F', 'F'};
  made.trailer = {'L', 'I', 'S', 'T', 2, 0, 0, 0, 'x', 'y'};
  // 38 is the 46-byte header without the first 8 bytes; the trailing LIST chunk is counted as
  // well.
  put(38 + data + static_cast<uint32_t>(made.trailer.size()), 4);
  for (char c : std::string("WAVEfmt ")) h.push_back(static_cast<uint8_t>(c));
  put(18, 4);
  put(1, 2);
  put(static_cast<uint32_t>(channels), 2);
  put(rate, 4);
  put(rate * align, 4);
  put(align, 2);
  put(static_cast<uint32_t>(bits), 2);
  put(0, 2);
  for (char c : std::string("data")) h.push_back(static_cast<uint8_t>(c));
  put(data, 4);

  TempDir dir;
  EncoderOptions options;
  options.blocksPerFrame = blocksPerFrame;
  EncodeFile(dir.Path("made.ape"), made.pcm, PcmFormat(bits, channels), options, &made.wavHeader, made.trailer);
  made.bytes = ReadFileBytes(dir.Path("made.ape"));
  // The seek table follows the descriptor and header.
  const uint8_t* d = made.bytes.data();
  const uint32_t table = Le32(d + 8) + Le32(d + 12);
  for (int32_t f = 0; f < made.frames; ++f) made.frameOffsets.push_back(Le32(d + table + 4 * f));
  // One extra entry marks where the last frame ends. It is taken before the tag is appended, so
  // only the trailer has to be subtracted.
  made.frameOffsets.push_back(static_cast<uint32_t>(made.bytes.size() - made.trailer.size()));
  if (withTag) {
    const std::vector<uint8_t> tag = ApeTagBytes({{"Title", "A tune"}});
    made.bytes.insert(made.bytes.end(), tag.begin(), tag.end());
  }
  return made;
}

MadeFile MakeLegacyFile(int32_t version, int32_t level, int32_t blocks) {
  legacy_test::LegacyFileOptions options;
  options.version = version;
  options.level = level;
  for (int32_t i = 0; i < blocks; ++i) {
    // Each block gets two samples from sines of different height and rate, so swapped channels
    // would show.
    options.samples.push_back(static_cast<int32_t>(8000 * std::sin(i * 0.01)));
    options.samples.push_back(static_cast<int32_t>(5000 * std::sin(i * 0.013)));
  }
  options.terminating = {1, 2, 3};
  const legacy_test::LegacyFile file = legacy_test::BuildLegacyFile(options);
  MadeFile made;
  made.bytes = file.bytes;
  made.pcm = file.pcm;
  made.trailer = options.terminating;
  made.blocksPerFrame = file.blocksPerFrame;
  made.frames = file.totalFrames;
  made.blockAlign = file.blockAlign;
  made.frameOffsets = file.frameOffsets;
  return made;
}

// The frame must be from 0 to frames - 1, as the entry after it gives its end. One bit is flipped
// near the middle: a frame from 100 to 200 is hit at (100 + 8 + 200) / 2 = 154. A second call on
// the same frame undoes the damage.
void DamageFrame(MadeFile* file, int32_t frame) {
  const size_t begin = file->frameOffsets[static_cast<size_t>(frame)];
  const size_t end = file->frameOffsets[static_cast<size_t>(frame) + 1];
  file->bytes[(begin + 8 + end) / 2] ^= 0x10;
}

// The chunk counts blocks, not bytes. Reading stops at the first result of 0 or below, which
// lastResult passes on so that a test can tell the end from an error; what was decoded before it
// is still returned.
std::vector<uint8_t> ReadAll(ape_decoder* decoder, size_t chunk, int64_t* lastResult) {
  ape_stream_info info;
  ape_decoder_get_info(decoder, &info);
  std::vector<uint8_t> out;
  std::vector<uint8_t> buffer(chunk * info.block_align);
  for (;;) {
    const int64_t got = ape_decoder_read(decoder, buffer.data(), chunk);
    if (lastResult != nullptr) *lastResult = got;
    if (got <= 0) break;
    out.insert(out.end(), buffer.begin(), buffer.begin() + static_cast<long>(got * info.block_align));
  }
  return out;
}

}  // namespace ape::test
