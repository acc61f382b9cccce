/*
 * Extracts the samples of WAV files and rebuilds such files as RF64 for the conversion tests.
 * WavSamples reads the header through a callback over the whole file in memory, and the offset the
 * callback leaves is where the samples start. Rf64 takes the format from the header and the
 * samples from WavSamples, then returns a new file image with its sizes in a ds64 chunk.
 */
#include "tests/convert/convert_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "ape/codec/wav_reader.h"
#include "tests/codec/codec_test_support.h"

namespace ape::test {

std::vector<uint8_t> WavSamples(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  size_t at = 0;
  WavStream wav;
  const std::string error = ReadWavHeader(
      [&](void* out, size_t n) {
        const size_t give = std::min(n, bytes.size() - at);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), give, static_cast<uint8_t*>(out));
        at += give;
        return give;
      },
      &wav);
  EXPECT_EQ(error, "") << path;
  if (!error.empty()) return {};
  // A negative dataBytes means an open length, so the samples run to the end of the file.
  const size_t size = wav.dataBytes < 0 ? bytes.size() - at : static_cast<size_t>(wav.dataBytes);
  return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                              bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), at + size)));
}

std::vector<uint8_t> Rf64(const std::string& wavPath, const char* magic) {
  auto put = [](std::vector<uint8_t>* b, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b->push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  FILE* file = std::fopen(wavPath.c_str(), "rb");
  WavStream wav;
  EXPECT_EQ(ReadWavHeader(file, &wav), "");
  std::fclose(file);
  const std::vector<uint8_t> pcm = WavSamples(wavPath);
  std::vector<uint8_t> out(magic, magic + 4);
  put(&out, 0xFFFFFFFFu, 4);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'd', 's', '6', '4'});
  put(&out, 28, 4);
  // WAVE, ds64, fmt and data header, then samples and pad: 1000 bytes of samples give 72 + 1000 =
  // 1072.
  put(&out, 4 + 36 + 24 + 8 + pcm.size() + (pcm.size() & 1), 8);
  put(&out, pcm.size(), 8);
  put(&out, pcm.size() / wav.format.nBlockAlign, 8);
  put(&out, 0, 4);
  out.insert(out.end(), {'f', 'm', 't', ' ', 16, 0, 0, 0});
  const auto* format = reinterpret_cast<const uint8_t*>(&wav.format);
  out.insert(out.end(), format, format + 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  put(&out, 0xFFFFFFFFu, 4);
  out.insert(out.end(), pcm.begin(), pcm.end());
  if (pcm.size() & 1) out.push_back(0);
  return out;
}

}  // namespace ape::test
