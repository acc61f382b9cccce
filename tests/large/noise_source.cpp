// Audio that does not compress, made as fast as it is written, for the
// tests of files past 4 GiB: xorshift64 noise as PCM, in a WAV stream of
// any layout, alone, or encoded through libape without a stored header.
// The same arguments always give the same bytes, so a test compares by
// running it again instead of keeping copies.
//
//   noise_source wav LAYOUT BITS CHANNELS RATE BYTES   a WAV stream on standard output:
//                                                      rf64 (sizes in ds64, a chunk after
//                                                      the samples), wave64, or open
//                                                      (RIFF, sizes 0xFFFFFFFF)
//   noise_source pcm FROM COUNT                        bytes [FROM, FROM+COUNT) of the noise
//   noise_source rf64-file BITS CHANNELS RATE BYTES    the RF64 file a decoder gives for
//                                                      those samples without a stored header
//   noise_source ape OUTPUT BITS CHANNELS RATE BYTES   an APE file of the samples, no WAV
//                                                      header stored (level 1000, all threads)
//
// BYTES is the samples' size; it must be whole blocks.
#include <ape/ape.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t kWords = size_t{1} << 16;

// The noise: xorshift64 words, little-endian, kWords of them at a time.
class Noise {
 public:
  const uint8_t* Next() {
    for (size_t i = 0; i < kWords; ++i) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      for (int b = 0; b < 8; ++b) bytes_[8 * i + static_cast<size_t>(b)] = static_cast<uint8_t>(state_ >> (8 * b));
    }
    return bytes_.data();
  }

 private:
  uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::vector<uint8_t> bytes_ = std::vector<uint8_t>(kWords * 8);
};

// Runs over the noise's bytes [0, end) in pieces, calling `take` with
// those at or after `from`: every caller sees the same bytes at the same
// places.
template <class Take>
void EachPiece(uint64_t from, uint64_t end, Take take) {
  Noise noise;
  for (uint64_t at = 0; at < end;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, kWords * 8));
    const uint8_t* p = noise.Next();
    if (at + n > from) {
      const uint64_t skip = from > at ? from - at : 0;
      take(p + skip, n - static_cast<size_t>(skip));
    }
    at += n;
  }
}

bool Write(const void* p, size_t n) { return std::fwrite(p, 1, n, stdout) == n; }

void Put(std::vector<uint8_t>* b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Text(std::vector<uint8_t>* b, const char* t) { b->insert(b->end(), t, t + std::strlen(t)); }

std::vector<uint8_t> FormatRecord(unsigned bits, unsigned channels, unsigned rate) {
  const unsigned align = channels * bits / 8;
  std::vector<uint8_t> f;
  Put(&f, 1, 2);
  Put(&f, channels, 2);
  Put(&f, rate, 4);
  Put(&f, uint64_t{rate} * align, 4);
  Put(&f, align, 2);
  Put(&f, bits, 2);
  return f;
}

std::vector<uint8_t> Wave64Guid(const char* name) {
  std::vector<uint8_t> g;
  Text(&g, name);
  for (uint8_t b : {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A}) g.push_back(b);
  return g;
}

// The chunk after the samples of the rf64 layout.
const std::vector<uint8_t> kTrailer = {'n', 'o', 't', 'e', 5, 0, 0, 0, 'l', 'a', 's', 't', '!', 0};

// The bytes before the samples, and after them.
void Layout(const std::string& layout, unsigned bits, unsigned channels, unsigned rate, uint64_t bytes,
            std::vector<uint8_t>* head, std::vector<uint8_t>* tail) {
  const std::vector<uint8_t> format = FormatRecord(bits, channels, rate);
  const unsigned align = channels * bits / 8;
  head->clear();
  tail->clear();
  if (layout == "rf64" || layout == "rf64-file") {
    // The file a decoder makes without a stored header has no chunk after
    // the samples.
    if (layout == "rf64") *tail = kTrailer;
    Text(head, "RF64");
    Put(head, 0xFFFFFFFF, 4);
    Text(head, "WAVEds64");
    Put(head, 28, 4);
    Put(head, 80 - 8 + bytes + tail->size(), 8);
    Put(head, bytes, 8);
    Put(head, bytes / align, 8);
    Put(head, 0, 4);
    Text(head, "fmt ");
    Put(head, 16, 4);
    head->insert(head->end(), format.begin(), format.end());
    Text(head, "data");
    Put(head, 0xFFFFFFFF, 4);
  } else if (layout == "wave64") {
    *head = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    const uint64_t padding = (8 - bytes % 8) % 8;
    Put(head, 40 + 40 + 24 + bytes + padding, 8);
    const std::vector<uint8_t> wave = Wave64Guid("wave"), fmt = Wave64Guid("fmt "), data = Wave64Guid("data");
    head->insert(head->end(), wave.begin(), wave.end());
    head->insert(head->end(), fmt.begin(), fmt.end());
    Put(head, 24 + 16, 8);
    head->insert(head->end(), format.begin(), format.end());
    head->insert(head->end(), data.begin(), data.end());
    Put(head, 24 + bytes, 8);
    tail->assign(padding, 0);
  } else {  // open
    Text(head, "RIFF");
    Put(head, 0xFFFFFFFF, 4);
    Text(head, "WAVEfmt ");
    Put(head, 16, 4);
    head->insert(head->end(), format.begin(), format.end());
    Text(head, "data");
    Put(head, 0xFFFFFFFF, 4);
  }
}

int Usage() {
  std::fprintf(stderr,
               "usage: noise_source wav rf64|wave64|open BITS CHANNELS RATE BYTES\n"
               "       noise_source pcm FROM COUNT\n"
               "       noise_source rf64-file BITS CHANNELS RATE BYTES\n"
               "       noise_source ape OUTPUT BITS CHANNELS RATE BYTES\n");
  return 2;
}

uint64_t Number(const char* text) { return std::strtoull(text, nullptr, 10); }

int Encode(const char* output, unsigned bits, unsigned channels, unsigned rate, uint64_t bytes) {
  ape_encoder_format format{};
  format.channels = channels;
  format.sample_rate = rate;
  format.bits_per_sample = bits;
  format.compression_level = 1000;
  const unsigned align = channels * bits / 8;
  format.total_blocks = bytes / align;
  int error = APE_OK;
  ape_encoder* encoder = ape_encoder_open_file(output, &format, APE_ENCODE_REPLACE, &error);
  if (encoder == nullptr) {
    std::fprintf(stderr, "noise_source: %s\n", ape_last_error_detail());
    return 1;
  }
  ape_encoder_set_threads(encoder, std::max(1u, std::thread::hardware_concurrency()));
  bool ok = true;
  EachPiece(0, bytes, [&](const uint8_t* p, size_t n) {
    if (ok && ape_encoder_write(encoder, p, n / align) != APE_OK) ok = false;
  });
  if (!ok) {
    std::fprintf(stderr, "noise_source: %s\n", ape_last_error_detail());
    ape_encoder_abort(encoder);
    return 1;
  }
  if (ape_encoder_finish(encoder) != APE_OK) {
    std::fprintf(stderr, "noise_source: %s\n", ape_last_error_detail());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string mode = argv[1];
  if (mode == "pcm" && argc == 4) {
    const uint64_t from = Number(argv[2]);
    bool ok = true;
    EachPiece(from, from + Number(argv[3]), [&](const uint8_t* p, size_t n) { ok = ok && Write(p, n); });
    return ok ? 0 : 1;
  }
  if (mode == "ape" && argc == 7) {
    return Encode(argv[2], static_cast<unsigned>(Number(argv[3])), static_cast<unsigned>(Number(argv[4])),
                  static_cast<unsigned>(Number(argv[5])), Number(argv[6]));
  }
  const bool wav = mode == "wav" && argc == 7;
  if (!wav && !(mode == "rf64-file" && argc == 6)) return Usage();
  const std::string layout = wav ? argv[2] : "rf64-file";
  const int first = wav ? 3 : 2;
  const auto bits = static_cast<unsigned>(Number(argv[first]));
  const auto channels = static_cast<unsigned>(Number(argv[first + 1]));
  const auto rate = static_cast<unsigned>(Number(argv[first + 2]));
  const uint64_t bytes = Number(argv[first + 3]);
  if (layout != "rf64" && layout != "wave64" && layout != "open" && layout != "rf64-file") return Usage();
  std::vector<uint8_t> head, tail;
  Layout(layout, bits, channels, rate, bytes, &head, &tail);
  bool ok = Write(head.data(), head.size());
  EachPiece(0, bytes, [&](const uint8_t* p, size_t n) { ok = ok && Write(p, n); });
  ok = ok && Write(tail.data(), tail.size()) && std::fflush(stdout) == 0;
  return ok ? 0 : 1;
}
