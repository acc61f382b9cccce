#pragma once
// Test audio: synthetic signals and a real recording (a sonic-pi sample
// decoded by the flac tool), as interleaved samples for a given depth.
#include <cstdint>
#include <string>
#include <vector>

namespace legacy_test {

// Tones, a sweep and noise with a quiet stretch; 8-bit samples as unsigned
// bytes, others signed.
std::vector<int32_t> Synthetic(int32_t blocks, int32_t channels, int32_t bits, uint32_t seed);

// The recording's first `blocks` blocks as 16-bit stereo; empty if it
// cannot be decoded. `error` says why.
std::vector<int32_t> Recording(const std::string& name, int32_t blocks, std::string* error);

// Converts 16-bit stereo samples to a depth and channel count (mono keeps
// the left channel).
std::vector<int32_t> Reshape(const std::vector<int32_t>& stereo16, int32_t channels, int32_t bits);

}  // namespace legacy_test
