/*
 * Produces interleaved test samples, either computed from a seed or decoded from a FLAC recording
 * through a pipe. Recording yields 16-bit stereo, the form Reshape takes to derive other depths
 * and channel counts. 8-bit samples are centred on 128, the others on 0.
 */
#include "test_signals.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace legacy_test {

std::vector<int32_t> Synthetic(int32_t blocks, int32_t channels, int32_t bits, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<double> noise(0.0, 1.0);
  // The tones peak at 0.65 of this, so 8-bit samples stay within about 128 ± 65 before noise.
  const double full = bits == 8 ? 100.0 : bits == 24 ? 4000000.0 : 16000.0;
  std::vector<int32_t> out;
  out.reserve(static_cast<size_t>(blocks * channels));
  for (int32_t i = 0; i < blocks; ++i) {
    const double t = i / 44100.0;
    // Blocks 9000 to 11999 of each 15000 are quiet; at 8 bits they round to a constant 128.
    const bool quiet = (i / 3000) % 5 == 3;
    for (int32_t ch = 0; ch < channels; ++ch) {
      double v = 0.45 * std::sin(2 * M_PI * (220.0 + 110.0 * ch) * t) +
                 0.2 * std::sin(2 * M_PI * (300.0 + 2000.0 * t) * t) + 0.05 * noise(rng);
      if (quiet) v *= 0.001;
      auto s = static_cast<int32_t>(std::lround(v * full));
      out.push_back(bits == 8 ? s + 128 : s);
    }
  }
  return out;
}

std::vector<int32_t> Recording(const std::string& name, int32_t blocks, std::string* error) {
  const std::string path = "/usr/share/sonic-pi/samples/" + name;
  const std::string command = "flac -d -s -c '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    *error = "cannot run flac";
    return {};
  }
  std::vector<uint8_t> wav;
  uint8_t chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, pipe)) > 0) wav.insert(wav.end(), chunk, chunk + got);
  pclose(pipe);
  // Find the data chunk of a 16-bit stereo WAV file.
  if (wav.size() < 44 || wav[22] != 2 || wav[34] != 16) {
    *error = "no 16-bit stereo WAV from " + path + " (is sonic-pi-samples installed?)";
    return {};
  }
  size_t at = 12;
  while (at + 8 <= wav.size() && !(wav[at] == 'd' && wav[at + 1] == 'a' && wav[at + 2] == 't' && wav[at + 3] == 'a')) {
    // Steps over the 8-byte chunk header and its little-endian size: a 16-byte first chunk moves
    // at from 12 to 36. The top byte is widened first because shifting it as an int could
    // overflow.
    at += 8 + (wav[at + 4] | (wav[at + 5] << 8) | (wav[at + 6] << 16) | (static_cast<size_t>(wav[at + 7]) << 24));
  }
  at += 8;
  std::vector<int32_t> out;
  for (size_t i = at; i + 1 < wav.size() && out.size() < static_cast<size_t>(2 * blocks); i += 2) {
    out.push_back(static_cast<int16_t>(wav[i] | (wav[i + 1] << 8)));
  }
  // Without a data chunk, at lies past the end and out stays empty, so that case is also reported
  // here.
  if (out.size() < static_cast<size_t>(2 * blocks)) {
    *error = "recording shorter than asked";
    return {};
  }
  return out;
}

// channels must be 1 or 2, since ch indexes into a stereo pair.
std::vector<int32_t> Reshape(const std::vector<int32_t>& stereo16, int32_t channels, int32_t bits) {
  std::vector<int32_t> out;
  for (size_t i = 0; i + 1 < stereo16.size(); i += 2) {
    for (int32_t ch = 0; ch < channels; ++ch) {
      const int32_t v = stereo16[i + static_cast<size_t>(ch)];
      // At 24 bits the low byte is repeated so the added bits are not all zero: 1000 becomes
      // 256232, and 32767 reaches the maximum 8388607.
      out.push_back(bits == 8 ? (v >> 8) + 128 : bits == 24 ? v * 256 + (v & 0xFF) : v);
    }
  }
  return out;
}

}  // namespace legacy_test
