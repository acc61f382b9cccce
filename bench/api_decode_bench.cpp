// Decoding an APE file through the public C API against the direct path
// (the decoder the factory builds, asked for the same blocks), timed in the
// same run, alternately, best of RUNS each; both must deliver the same PCM.
//
//   bench_api_decode FILE.ape [RUNS]
//   bench_api_decode FILE.ape direct|api   (one path once: for counting
//                                           instructions under callgrind)
//
// Prints one line: direct seconds, C API seconds and their ratio.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ape/ape.h"
#include "ape/common/decompressor.h"
#include "ape/container/ape_info.h"
#include "ape/container/text_convert.h"
#include "ape/factory/decoder_factory.h"

namespace {
constexpr int32_t kChunkBlocks = 16384;

// A sum over the PCM, so that neither path's work can be left out.
uint64_t Mix(uint64_t sum, const uint8_t* data, size_t bytes) {
  for (size_t i = 0; i < bytes; i += 64) sum = sum * 31 + data[i];
  return sum;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

bool Direct(const char* path, double* seconds, uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  int32_t error = 0;
  auto* info = new ape::ApeInfo(&error, ape::Utf8ToWide(path).get());
  if (error != 0) {
    delete info;
    return false;
  }
  const int32_t align = info->File().blockAlign;
  std::unique_ptr<ape::Decompressor> decoder(ape::CreateDecompressor(info, -1, -1, &error));
  if (!decoder) return false;
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * static_cast<size_t>(align));
  *sum = 0;
  for (;;) {
    int32_t got = 0;
    decoder->GetData(buffer.data(), kChunkBlocks, &got);
    if (got <= 0) break;
    *sum = Mix(*sum, buffer.data(), static_cast<size_t>(got) * static_cast<size_t>(align));
  }
  *seconds = Seconds(start);
  return true;
}

bool ThroughApi(const char* path, double* seconds, uint64_t* sum) {
  const auto start = std::chrono::steady_clock::now();
  ape_decoder* decoder = ape_decoder_open_file(path, 0, nullptr);
  if (decoder == nullptr) return false;
  ape_stream_info info;
  ape_decoder_get_info(decoder, &info);
  std::vector<uint8_t> buffer(static_cast<size_t>(kChunkBlocks) * info.block_align);
  *sum = 0;
  for (;;) {
    const int64_t got = ape_decoder_read(decoder, buffer.data(), kChunkBlocks);
    if (got <= 0) break;
    *sum = Mix(*sum, buffer.data(), static_cast<size_t>(got) * info.block_align);
  }
  ape_decoder_close(decoder);
  *seconds = Seconds(start);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.ape [RUNS]\n", argv[0]);
    return 1;
  }
  if (argc > 2 && (std::string(argv[2]) == "direct" || std::string(argv[2]) == "api")) {
    double s = 0;
    uint64_t sum = 0;
    const bool ok = std::string(argv[2]) == "direct" ? Direct(argv[1], &s, &sum) : ThroughApi(argv[1], &s, &sum);
    std::printf("%s %.3f %llu\n", argv[2], s, static_cast<unsigned long long>(sum));
    return ok ? 0 : 1;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  double direct = 1e30, api = 1e30;
  uint64_t directSum = 0, apiSum = 0;
  for (int run = 0; run < runs; ++run) {
    double s = 0;
    if (!Direct(argv[1], &s, &directSum)) {
      std::fprintf(stderr, "%s: the direct path cannot decode it\n", argv[1]);
      return 1;
    }
    direct = std::min(direct, s);
    if (!ThroughApi(argv[1], &s, &apiSum)) {
      std::fprintf(stderr, "%s: %s\n", argv[1], ape_last_error_detail());
      return 1;
    }
    api = std::min(api, s);
  }
  if (directSum != apiSum) {
    std::fprintf(stderr, "%s: the two paths deliver different PCM\n", argv[1]);
    return 1;
  }
  std::printf("%9.3f %9.3f %9.3f\n", direct, api, api / direct);
  return 0;
}
